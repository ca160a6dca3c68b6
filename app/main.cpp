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

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(marlwick);

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf8"));
    qDebug() << "start app" << QStyleFactory::keys();

    // Every OpenGL context of the map view takes this format.
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/new/icons/Map/icon/marlwick.png")));

    Translations translations;
    translations.install(Translations::languageForSystemLocale(QLocale::system().name()));

    auto parser = std::make_shared<CmdParser>();
    parser->process(app);
    if (parser->isSet(parser->listenOption) && parser->listenAddress().isNull()) {
        std::fprintf(stderr, "%s: --listen needs a numeric IP address such as 0.0.0.0 or ::\n",
                     qPrintable(QCoreApplication::applicationName()));
        return 1;
    }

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
