#include "support/testenvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The program itself, started as a user would.
class tst_Main : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void withoutOpenGl_data();
    void withoutOpenGl();
};

void tst_Main::withoutOpenGl_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");

    QTest::newRow("english")
        << QStringLiteral("C")
        << QStringLiteral("marlwick: The map needs OpenGL 4.0 (core profile), which is not "
                          "available: no OpenGL context can be created.");
    QTest::newRow("russian") << QStringLiteral("ru_RU.UTF-8")
                             << QStringLiteral("marlwick: Карте нужен OpenGL 4.0 (профиль core), "
                                               "а его нет: не удаётся создать контекст OpenGL.");
}

void tst_Main::withoutOpenGl()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);

    // The X server offers no OpenGL at all: the program says so on standard
    // error and in a message box, and ends with status 1 once it is closed.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is installed by tools/setup.sh");
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    environment.insert(QStringLiteral("LANG"), locale);
    environment.remove(QStringLiteral("LC_ALL"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(MARLWICK_BINARY_DIR "/marlwick"),
                 {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(editor.waitForStarted());

    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += editor.readAllStandardError()).contains("OpenGL"), 20000);
    QVERIFY2(QString::fromUtf8(errors).contains(message), errors.constData());
    QCOMPARE(editor.state(), QProcess::Running);

    // Return on the message box, through the X server like a key press. The
    // box may be found a moment before it can take the focus: a few tries,
    // until the program has ended.
    for (int attempt = 0; attempt < 50 && editor.state() == QProcess::Running; ++attempt) {
        QProcess key;
        key.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Marlwick$"),
                            QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                            QStringLiteral("key"), QStringLiteral("Return")});
        key.waitForFinished(5000);
        editor.waitForFinished(200);
    }

    QVERIFY(editor.state() == QProcess::NotRunning || editor.waitForFinished(20000));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 1);
    errors += editor.readAllStandardError();
    QVERIFY2(!errors.contains("start event loop"), errors.constData());
}

QTEST_GUILESS_MAIN(tst_Main)
#include "tst_main.moc"
