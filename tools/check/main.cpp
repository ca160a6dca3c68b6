/*
 * Hands the command line and both output streams to CheckTool::run, whose result becomes the
 * process's exit status.
 */
#include "check/checktool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marlwick-check"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return CheckTool::run(QCoreApplication::arguments(), out, err);
}
