#include "app/cmdparser.h"
#include "app/core.h"
#include "app/translations.h"
#include "view/worldwidget.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QTextCodec>

#include <cstdio>
#include <memory>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(marlwick);

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf8"));
    qDebug() << "start app" << QStyleFactory::keys();

    // Both must be in place before the application object exists: the
    // toolkit's scaling to the screen's pixel density, and the format every
    // OpenGL context of the map view takes.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());

    const QString language = Translations::languageForSystemLocale(QLocale::system().name());
    Translations translations;
    auto parser = std::shared_ptr<CmdParser>();
    // The command line is read with a core application only, so that --help,
    // --version and every error answer on the terminal without a display.
    {
        QCoreApplication commandLine(argc, argv);
        translations.install(language);
        parser = std::make_shared<CmdParser>();
        switch (parser->read(commandLine.arguments())) {
        case CmdParser::Request::Run:
            break;
        case CmdParser::Request::Help:
            print(stdout, parser->helpText());
            return 0;
        case CmdParser::Request::Version:
            print(stdout, CmdParser::versionText() + QLatin1Char('\n'));
            return 0;
        case CmdParser::Request::Error:
            print(stderr, parser->errorMessage());
            return 1;
        }
    }

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/new/icons/Map/icon/marlwick.png")));
    // Ties the window to its installed desktop entry (name, icon, grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrova.Marlwick"));
    // The translators belong to the application object they were installed
    // in; the new one gets them again.
    translations.install(language);

    // The map view cannot work without its context; say so plainly, on the
    // screen and on the terminal, before anything touches OpenGL.
    const QString openGlProblem = WorldWidget::openGlProblem();
    if (!openGlProblem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     openGlProblem.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Marlwick"), openGlProblem);
        return 1;
    }

    int exitCode = 0;
    {
        Core core(parser);
        QObject::connect(
            &core, &Core::setLocale, &core,
            [&translations](const QString& locale) {
                qDebug() << "Change locale" << locale;
                translations.install(Translations::languageForLocale(locale));
            },
            Qt::DirectConnection);
        core.showMainWindow();
        qDebug() << "start event loop";
        exitCode = app.exec();
    }
    parser.reset();
    return exitCode;
}
