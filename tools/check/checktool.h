#pragma once

#include <QStringList>

class QTextStream;

// The marlwick-check program: reads a route database read-only, runs the
// route checks on it and reports the findings as text lines or one JSON
// document. Exit status: 0 nothing found, 1 something found, 2 the file
// cannot be read as a route database or the command line is wrong.
class CheckTool
{
public:
    enum ExitStatus { Clean = 0, Found = 1, Failed = 2 };

    // arguments as QCoreApplication::arguments() gives them, the program
    // first.
    static int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
};
