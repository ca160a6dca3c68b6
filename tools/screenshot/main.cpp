// marlwick-screenshot: saves the whole screen of the X display named by
// $DISPLAY as a PNG file, e.g. `DISPLAY=:1 marlwick-screenshot shot.png`.

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

const QString Program = QStringLiteral("marlwick-screenshot");

void printError(const QString& message)
{
    // Both values go in with one arg call, so a percent sign followed by a digit inside the
    // message is not taken for a placeholder.
    std::fputs(QStringLiteral("%1: %2\n").arg(Program, message).toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a display the platform plugin would abort with a message that
    // does not say what to do.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        printError(QStringLiteral("no display to grab; name one, e.g. DISPLAY=:1 %1 OUT.png")
                       .arg(Program));
        // Exit code 2 stands for trouble with the display or the grab, 1 for a wrong argument
        // count or a file that cannot be written.
        return 2;
    }

    // Screens and pixmaps need a running QGuiApplication, so it comes before everything that
    // touches them.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(Program);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Saves the whole screen of the display in $DISPLAY as a PNG file. Call it "
                       "as DISPLAY=:N %1 OUT.png to grab display :N.")
            .arg(Program));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The file to write."));
    // Does not return for --help, --version or an unknown option: it prints its text and ends the
    // process. The name and version must be set by now.
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1) {
        printError(QStringLiteral("expected one argument, the PNG file to write; try '%1 --help'")
                       .arg(Program));
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        printError(QStringLiteral("the display has no screen to grab"));
        return 2;
    }
    // Window id 0 means the whole screen rather than one window.
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull()) {
        printError(QStringLiteral("grabbing the screen failed"));
        return 2;
    }
    // The explicit format overrides the file suffix: a name ending in .jpg still receives PNG
    // data.
    if (!shot.save(arguments.first(), "PNG")) {
        printError(QStringLiteral("cannot write %1").arg(arguments.first()));
        return 1;
    }
    std::fputs(QStringLiteral("%1: wrote %2 (%3x%4)\n")
                   .arg(Program, arguments.first())
                   .arg(shot.width())
                   .arg(shot.height())
                   .toUtf8()
                   .constData(),
               stdout);
    return 0;
}
