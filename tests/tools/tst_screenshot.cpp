/*
 * Runs the screenshot tool as a separate program, once with a display and once without. The first
 * run must save a PNG of the full screen; the second must exit with code 2 and print advice on
 * naming a display. QTEST_MAIN supplies the application object that the screen size is read from.
 */
#include "support/testenvironment.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Patience = 30000; // ms; bounds every run of the tool

QString screenshotTool()
{
    return QStringLiteral(MARLWICK_SCREENSHOT);
}

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savesTheWholeScreenAsPng();
    void explainsHowToNameADisplay();
};

void TestScreenshot::initTestCase()
{
    TestEnvironment::prepare();
    // A missing program is reported here by its path, before the tests try to start it.
    QVERIFY2(QFileInfo::exists(screenshotTool()), qPrintable(screenshotTool()));
}

void TestScreenshot::savesTheWholeScreenAsPng()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shot = dir.filePath(QStringLiteral("screen.png"));

    QProcess process;
    process.start(screenshotTool(), {shot});

    QVERIFY(process.waitForFinished(Patience));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QImageReader reader(shot);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // QScreen reports logical units and the picture has physical pixels: at a ratio of 2, a screen
    // of 800 by 600 gives 1600 by 1200.
    QCOMPARE(reader.size(), screen->size() * screen->devicePixelRatio());
}

void TestScreenshot::explainsHowToNameADisplay()
{
    // Only the child gets the reduced environment; the test process keeps its own display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                QStringLiteral("QT_QPA_PLATFORM")})
        environment.remove(name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(screenshotTool(), {QStringLiteral("unused.png")});

    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(message.contains(QStringLiteral("DISPLAY=:")), qPrintable(message));
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
