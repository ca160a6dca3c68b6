/*
 * Runs the assembled editor and checks that its parts work together: window, map, tables, database
 * file and bot server. Each test starts a Core through EditorLaunch into m_core, acts on it
 * through widgets, sockets or a second database connection, and then looks at what the other parts
 * show. init clears the stored settings and cleanup destroys the Core around every test row, so
 * rows do not affect each other. The database opens only after the start call returns, so tests
 * that need it wait for worldMap()->database() first.
 */
#include "app/core.h"
#include "app/translations.h"
#include "botlink/playersmodel.h"
#include "botlink/zelvarsocketserver.h"
#include "database/gpsdatabase.h"
#include "support/editorlaunch.h"
#include "support/listeningsockets.h"
#include "support/testenvironment.h"
#include "ui/filelostprompt.h"
#include "ui/mainwindow.h"
#include "view/mousestatemachine.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sqlite3.h>

namespace {

// main installs the map view's context format before the application object
// exists; QTEST_MAIN makes the application, so this runs before it.
const bool defaultFormatSet = [] {
    // As a namespace-scope initializer in the file that defines main, this runs before main
    // begins. Qt wants the default format set before the application object when OpenGL contexts
    // are shared.
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    return true;
}();

} // namespace

// Core as main builds it: the real components, wired, over a real database
// file, on the test's display.
class tst_Core : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowGeometry_data();
    void windowGeometry();
    void startsWithDefaults();
    void botServerStatus_data();
    void botServerStatus();
    void botServerEndpointOnStandardOutput();
    void listenOptionChoosesTheAddress();
    void languageChoiceEmitsLocale();
    void unloadTilesSetting();
    void levelListSwitchesMapLevel();
    void startLevelShownInTheLevelList_data();
    void startLevelShownInTheLevelList();
    void titleNamesTheOpenDatabase();
    void copyButtonsFollowTheTable();
    void languageChangeKeepsLevelAndTitle();
    void tablesFollowTheSelection();
    void tableEditIsSaved();
    void tableNavigationCentresTheMap();
    void closingTheDatabaseEmptiesTables();
    void rebuildsReleaseOldModels();
    void botReportsLeaveTheTables();
    void editsOutsideTheTablesLeaveThem_data();
    void editsOutsideTheTablesLeaveThem();
    void botConnectionLimit();
    void outsideChangeWaitsForTheDrag();
    void lostFileOffersReopenOrClose_data();
    void lostFileOffersReopenOrClose();

private:
    // Writes a new file at each call and returns its path; no connection to it is left open.
    QString makeChainDatabase();
    QAction* menuAction(const QString& text) const;

    // Declared before m_core and so destroyed after it: the database files outlive the Core that
    // has them open.
    QTemporaryDir m_dir;
    std::unique_ptr<Core> m_core;
};

void tst_Core::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(defaultFormatSet);
    QVERIFY(m_dir.isValid());
}

void tst_Core::init()
{
    // These names must match the ones the editor uses, or the clearing would miss its settings.
    // Without it, a choice stored by unloadTilesSetting or botConnectionLimit would carry over
    // into the next test.
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.clear();
}

void tst_Core::cleanup()
{
    // Destroying the Core here closes its windows, its server and its database even when a test
    // stopped early at a failed check.
    m_core.reset();
}

// Points A (1), B (2), C (3) linked in a chain A-B-C, and D (4) alone.
QString tst_Core::makeChainDatabase()
{
    // The counter gives each call its own file name, so a test never meets the changes that an
    // earlier one made to its database.
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("chain%1.db3").arg(++count));
    // The database object is closed when the function returns, so the Core under test opens a
    // finished file that no one else holds.
    GpsDatabase database(path);
    // The positions matter to the tests, which select with rectangles: (0,0)-(200,200) holds just
    // A, (0,0)-(500,500) holds A, B and C, and D lies outside both. C alone has a z other than 0.
    auto a = database.addPoint(100, 100, 0, QStringLiteral("A"));
    auto b = database.addPoint(300, 100, 0, QStringLiteral("B"));
    auto c = database.addPoint(300, 400, 5, QStringLiteral("C"));
    database.addPoint(2000, 2000, 0, QStringLiteral("D"));
    database.addLink(a.get(), b.get(), false);
    database.addLink(b.get(), c.get(), false);
    return path;
}

QAction* tst_Core::menuAction(const QString& text) const
{
    // Finds an action by its exact text, so the caller has to use the language the menu is shown
    // in. The result is null when nothing matches, and callers check it before triggering.
    const auto actions = m_core->mainWindow()->menuBar()->findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void tst_Core::windowGeometry_data()
{
    QTest::addColumn<QString>("winpos");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("commas") << QStringLiteral("10,20,800,600") << QRect(10, 20, 800, 600);
    QTest::newRow("dots") << QStringLiteral("30.40.900.650") << QRect(30, 40, 900, 650);
    // A null rectangle marks the row in which the option is ignored and the default size applies.
    QTest::newRow("three parts keep the default") << QStringLiteral("10,20,800") << QRect();
}

void tst_Core::windowGeometry()
{
    QFETCH(QString, winpos);
    QFETCH(QRect, expected);
    m_core = EditorLaunch::start({QStringLiteral("--winpos"), winpos});
    MainWindow* window = m_core->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (expected.isNull()) {
        QCOMPARE(window->size(), QSize(1067, 718));
    } else {
        // The window system may place the window some time after it is shown, so the position is
        // retried. It is the frame that is placed at x,y, while the size is that of the window
        // without its frame.
        QTRY_COMPARE(window->frameGeometry().topLeft(), expected.topLeft());
        QCOMPARE(window->size(), expected.size());
    }
}

void tst_Core::startsWithDefaults()
{
    m_core = EditorLaunch::start({});
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("fusion"));
    QVERIFY(m_core->mainWindow()->unloadTilesAction()->isChecked());
    QCOMPARE(m_core->worldMap()->mapPath(), QString());
    QCOMPARE(m_core->worldMap()->mapMultiplier(), 1.0);
    QVERIFY(!m_core->worldMap()->database());
    // Empty tables with their column titles.
    for (QTableView* table :
         {m_core->mainWindow()->pointsTableView(), m_core->mainWindow()->linksTableView()}) {
        // A table with no database still has a model, which supplies the five column titles.
        QVERIFY(table->model());
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(table->model()->columnCount(), 5);
    }

    const auto trays = m_core->mainWindow()->findChildren<QSystemTrayIcon*>();
    QCOMPARE(trays.size(), 1);
    QCOMPARE(trays.first()->toolTip(), QStringLiteral("Marlwick"));
}

void tst_Core::botServerStatus_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<bool>("block127");
    QTest::addColumn<bool>("block6");
    QTest::addColumn<bool>("warning");

    QTest::newRow("chosen port on the loopback addresses") << QString() << false << false << false;
    QTest::newRow("127.0.0.1 taken, ::1 free") << QString() << true << false << true;
    QTest::newRow("both loopback addresses taken") << QString() << true << true << true;
    QTest::newRow("--listen 127.0.0.1") << QStringLiteral("127.0.0.1") << false << false << false;
    QTest::newRow("--listen 127.0.0.2: not where local bots connect")
        << QStringLiteral("127.0.0.2") << false << false << true;
    QTest::newRow("--listen 127.0.0.1 taken")
        << QStringLiteral("127.0.0.1") << true << false << true;
    QTest::newRow("--listen an address this machine lacks")
        << QStringLiteral("::2") << false << false << true;
}

void tst_Core::botServerStatus()
{
    // The status bar names every address the server listens on with the
    // port it got, and every address that failed with the reason; while
    // bots cannot reach it at 127.0.0.1 the text is a warning.
    QFETCH(QString, listen);
    QFETCH(bool, block127);
    QFETCH(bool, block6);
    QFETCH(bool, warning);

    QTcpServer blocker;
    QTcpServer blockerIPv6;
    QStringList options;
    if (block127) {
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
        options << QStringLiteral("--port") << QString::number(blocker.serverPort());
        // ignoreMessage also demands the message: the test fails if no matching warning arrives.
        // It has to be set up before the Core starts, because the server tries to listen during
        // the start.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(
                              QStringLiteral("^Bot server: cannot listen on 127\\.0\\.0\\.1:%1: .+")
                                  .arg(blocker.serverPort())));
    }
    if (block6) {
        // This takes the blocker's port number on ::1, so a row may set block6 only together with
        // block127. Without the first blocker serverPort() would be 0 and a random port would be
        // taken.
        QVERIFY(blockerIPv6.listen(QHostAddress::LocalHostIPv6, blocker.serverPort()));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^Bot server: cannot listen on \\[::1\\]:%1: .+")
                                   .arg(blocker.serverPort())));
    }
    // The warning for this row is expected to name port 0, since no --port option is passed in it.
    if (listen == QLatin1String("::2"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Bot server: cannot listen on \\[::2\\]:0: .+")));
    if (!listen.isEmpty())
        options << QStringLiteral("--listen") << listen;
    m_core = EditorLaunch::start(options);
    QVERIFY(m_core);

    // The label is found by its object name, so renaming the object in the window breaks this
    // test.
    auto* status = m_core->mainWindow()->findChild<QLabel*>(QStringLiteral("botServerStatus"));
    QVERIFY(status);
    const QString text = status->text();
    ZelvarSocketServer* server = m_core->socketServer();
    // The addresses come from the server itself, so the text is checked against what really
    // happened and not against a fixed list.
    for (const QString& endpoint : server->listeningEndpoints())
        QVERIFY2(text.contains(endpoint), qPrintable(text));
    if (!block127 && listen.isEmpty()) {
        QVERIFY(server->serverPort() != 0);
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1:%1").arg(server->serverPort())),
                 qPrintable(text));
    }
    for (const auto& failure : server->listenFailures()) {
        QVERIFY2(text.contains(ZelvarSocketServer::endpoint(failure.address, failure.port)),
                 qPrintable(text));
        QVERIFY(!failure.reason.isEmpty());
        QVERIFY2(text.contains(failure.reason), qPrintable(text));
    }
    QCOMPARE(server->listenFailures().isEmpty(), !block127 && listen != QLatin1String("::2"));
    // The word is Russian for "attention"; the text is compared in the language the window has
    // without a translation installed.
    QCOMPARE(text.contains(QStringLiteral("Внимание")), warning);
    QCOMPARE(status->font().bold(), warning);
    QVERIFY(!status->accessibleName().isEmpty());

    // A passing message does not hide it.
    m_core->mainWindow()->showEditFailure(QStringLiteral("not saved"));
    // A status bar hides its normal widgets while it shows a temporary message but keeps its
    // permanent ones, so visibility is checked while the message is up.
    QVERIFY(status->isVisible());
}

void tst_Core::botServerEndpointOnStandardOutput()
{
    // The real program prints where it listens, the port the system chose
    // for --port 0 included, and a bot reaches it there. It runs on this
    // test's own display: the map needs an OpenGL context, which the
    // offscreen platform does not give.
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child process reads its settings below this directory, so neither the user's own
    // settings nor those of this test process take part.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(MARLWICK_BINARY_DIR "/marlwick"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1")});
    QVERIFY(editor.waitForStarted());
    // With MultilineOption the line is found anywhere in the output, and the capture group yields
    // the port.
    const QRegularExpression line(
        QStringLiteral("^Bot server listening on 127\\.0\\.0\\.1:(\\d+)$"),
        QRegularExpression::MultilineOption);
    QString out;
    QRegularExpressionMatch match;
    // The match is tried again on all output gathered so far, for up to 300 rounds of at most 100
    // ms, about 30 seconds. The loop ends early once the line is there.
    for (int i = 0; i < 300 && !(match = line.match(out)).hasMatch(); ++i) {
        editor.waitForReadyRead(100);
        out += QString::fromUtf8(editor.readAllStandardOutput());
    }
    QVERIFY2(match.hasMatch(), qPrintable(out));
    const quint16 port = match.captured(1).toUShort();
    // toUShort gives 0 when the digits do not fit 16 bits, so this rejects such a number as well
    // as a printed 0.
    QVERIFY(port != 0);
    QTcpSocket bot;
    bot.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(bot.waitForConnected(5000));
    bot.abort();
    // The editor would run on with its window open, so it is ended by force. Waiting afterwards
    // makes sure that the process is gone before the QProcess is destroyed.
    editor.kill();
    QVERIFY(editor.waitForFinished(5000));
}

void tst_Core::listenOptionChoosesTheAddress()
{
    const QHostAddress address(QStringLiteral("127.0.0.2"));
    m_core = EditorLaunch::start({QStringLiteral("--listen"), address.toString()});
    const quint16 port = m_core->socketServer()->serverPort();
    QVERIFY(port != 0);
    // The list of listening sockets must hold this one address and nothing more: --listen replaces
    // the usual loopback addresses and does not add to them.
    QCOMPARE(ListeningSockets::addresses(port), QList<QHostAddress>{address});

    QTcpSocket bot;
    bot.connectToHost(address, port);
    QVERIFY(bot.waitForConnected(5000));
}

void tst_Core::languageChoiceEmitsLocale()
{
    m_core = EditorLaunch::start({});
    // The choice is observed through the signal alone; the test does not look for a changed text
    // in the window.
    QSignalSpy locales(m_core.get(), &Core::setLocale);
    QAction* english = menuAction(QStringLiteral("English"));
    QVERIFY(english);
    english->trigger();
    QCOMPARE(locales.size(), 1);
    QCOMPARE(locales.first().first().toString(), QStringLiteral("en_EN"));
}

void tst_Core::unloadTilesSetting()
{
    m_core = EditorLaunch::start({});
    QAction* unload = m_core->mainWindow()->unloadTilesAction();
    unload->toggle();
    {
        // The block ends the life of this settings object before the editor is started again.
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        QCOMPARE(settings.value(QStringLiteral("Settings/unloadTiles")).toBool(), false);
    }
    // The first Core is destroyed before the next one starts, so the two never run side by side.
    m_core.reset();
    m_core = EditorLaunch::start({});
    // With cleared settings this action starts checked, as startsWithDefaults shows. Finding it
    // unchecked here therefore proves that the choice was stored and read back.
    QVERIFY(!m_core->mainWindow()->unloadTilesAction()->isChecked());
}

void tst_Core::levelListSwitchesMapLevel()
{
    m_core = EditorLaunch::start({});
    QComboBox* levels = m_core->mainWindow()->mapLevelComboBox();
    // For these entries the index equals the map level, and the map follows at once, without a
    // turn of the event loop.
    levels->setCurrentIndex(3);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    levels->setCurrentIndex(0);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(0));
}

void tst_Core::languageChangeKeepsLevelAndTitle()
{
    m_core = EditorLaunch::start({});
    MainWindow* window = m_core->mainWindow();
    window->mapLevelComboBox()->setCurrentIndex(3);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    // Sets the title through the window directly; no database is open in this test, so the title
    // has to be remembered by the window itself.
    window->showOpenDatabase(QStringLiteral("routes/city.db3"));

    // The refilled level list keeps its choice and the map its level; the
    // title keeps the file name.
    Translations translations;
    translations.install(QStringLiteral("en"));
    // The widgets learn of a new language through posted events. No event loop runs at this point,
    // so the events are delivered by hand; otherwise the checks would see the state before the
    // change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(window->mapLevelComboBox()->currentText(), QStringLiteral("3"));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    QCOMPARE(window->windowTitle(), QStringLiteral("routes/city.db3"));
}

void tst_Core::startLevelShownInTheLevelList_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("count");

    // The list has eight entries by default. A start level outside it, such as 9, is added as a
    // ninth entry so that the list can show it.
    QTest::newRow("in the list") << QStringLiteral("3") << 8;
    QTest::newRow("beyond the list") << QStringLiteral("9") << 9;
}

void tst_Core::startLevelShownInTheLevelList()
{
    QFETCH(QString, level);
    QFETCH(int, count);
    m_core = EditorLaunch::start({QStringLiteral("--maplevel"), level});
    QComboBox* levels = m_core->mainWindow()->mapLevelComboBox();
    QCOMPARE(levels->currentText(), level);
    QCOMPARE(levels->count(), count);
    // The list shows the level right away, while the map may take it over a little later, so this
    // comparison is retried.
    QTRY_COMPARE(m_core->worldMap()->mapLevel(), qint16(level.toShort()));

    // Back to the base map from the list, and to the start level again.
    levels->setCurrentIndex(0);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(0));
    // The entry is looked up by its text because index and level can differ: with nine entries the
    // last index is 8, although that entry reads "9".
    levels->setCurrentIndex(levels->findText(level));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(level.toShort()));
}

void tst_Core::titleNamesTheOpenDatabase()
{
    const QString path = makeChainDatabase();
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), path});
    MainWindow* window = m_core->mainWindow();
    // Checked before any event is processed: the database has not been opened yet, so the title is
    // still the program name.
    QCOMPARE(window->windowTitle(), QStringLiteral("Marlwick"));
    QTRY_VERIFY(m_core->worldMap()->database());
    QCOMPARE(window->windowTitle(), path);

    // The title survives a language change.
    {
        Translations translations;
        translations.install(QStringLiteral("en"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(window->windowTitle(), path);
    }
    // The translations object has gone out of scope, which can post another language change. It is
    // delivered here so that it does not arrive in the middle of the steps below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    // A file that fails to open is not named: nothing is open any more.
    const QString foreign = m_dir.filePath(QStringLiteral("notes.db3"));
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plain text, not a database\n");
    file.close();
    // Emitting the window's signal stands for the user choosing a file. The outcome is checked
    // without waiting, so the attempt to open it has to finish within the emit.
    emit window->databasePathSelected(foreign);
    // The database that was open before is closed even though the new file could not replace it.
    QVERIFY(!m_core->worldMap()->database());
    QCOMPARE(window->windowTitle(), QStringLiteral("Marlwick"));
}

void tst_Core::copyButtonsFollowTheTable()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    QPushButton* comma = m_core->mainWindow()->copyCommaButton();
    QPushButton* space = m_core->mainWindow()->copySpaceButton();
    QVERIFY(!comma->isEnabled() && !space->isEnabled());

    // One point selected on the map: no current row, still copied.
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(250, 350), QPoint(350, 450)));
    QVERIFY(comma->isEnabled() && space->isEnabled());
    // An empty clipboard makes sure that the text compared next comes from this click.
    QGuiApplication::clipboard()->clear();
    comma->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("300, 400, 5"));
    space->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("300 400 5"));

    // Three points and no current row: nothing to choose from.
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    QVERIFY(!comma->isEnabled());
    QTableView* points = m_core->mainWindow()->pointsTableView();
    // Making a row current settles the choice. Row 1 is B, hence the text "300, 100, 0".
    points->setCurrentIndex(points->model()->index(1, 0));
    QVERIFY(comma->isEnabled());
    comma->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("300, 100, 0"));
}

void tst_Core::tablesFollowTheSelection()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));

    QAbstractItemModel* points = m_core->mainWindow()->pointsTableView()->model();
    QCOMPARE(points->rowCount(), 3);
    // Column 0 holds the point's id and column 4 its name. Rows are in order of id, so the third
    // row is C.
    QCOMPARE(points->index(0, 0).data().toInt(), 1);
    QCOMPARE(points->index(2, 4).data().toString(), QStringLiteral("C"));

    // A's link, then B's two, then C's: the links between selected points
    // are listed once per point.
    QAbstractItemModel* links = m_core->mainWindow()->linksTableView()->model();
    QCOMPARE(links->rowCount(), 4);
    // Columns 1 and 2 are the ids at the two ends. B's row for its link with A still reads 1, 2: a
    // link keeps its own order of ends, whichever point it is listed under.
    const QVector<QPair<int, int>> expected{{1, 2}, {1, 2}, {2, 3}, {2, 3}};
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(links->index(row, 1).data().toInt(), expected[row].first);
        QCOMPARE(links->index(row, 2).data().toInt(), expected[row].second);
    }
}

void tst_Core::tableEditIsSaved()
{
    const QString path = makeChainDatabase();
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), path});
    QTRY_VERIFY(m_core->worldMap()->database());
    // Only A at (100, 100) lies in this rectangle, so row 0 below is the point with id 1.
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(200, 200)));

    QTableView* view = m_core->mainWindow()->pointsTableView();
    QCOMPARE(view->model()->rowCount(), 1);
    QVERIFY(view->model()->setData(view->model()->index(0, 4), QStringLiteral("Gate")));
    // Saving the edit replaces the table's model, and the old one is deleted by a posted event.
    // Delivering it now shows that the view no longer depends on the old model, which is why
    // model() is asked for again below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Rebuilt, still selected, and in the file.
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 4).data().toString(), QStringLiteral("Gate"));
    sqlite3* db = nullptr;
    // A second, read-only connection sees only what has been committed to the file, so this checks
    // the saved name and not the copy in memory.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM point WHERE id = 1;", -1, &statement, nullptr);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is valid only until that is finalized, so it is
    // converted to a QString first.
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
             QStringLiteral("Gate"));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void tst_Core::tableNavigationCentresTheMap()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    WorldMap* map = m_core->worldMap();

    // Choosing B's row centres on B and narrows the links table to B's links.
    QTableView* points = m_core->mainWindow()->pointsTableView();
    // Row 1 is B at (300, 100), and the middle of the viewport, worked out from its edges, must
    // become exactly that point.
    points->setCurrentIndex(points->model()->index(1, 0));
    QRect viewport = map->viewport();
    QCOMPARE(viewport.left() + (viewport.right() - viewport.left()) / 2, 300);
    QCOMPARE(viewport.top() + (viewport.bottom() - viewport.top()) / 2, 100);
    QTableView* links = m_core->mainWindow()->linksTableView();
    // B has two links, to A and to C, so the four rows listed for the whole selection shrink to
    // two.
    QCOMPARE(links->model()->rowCount(), 2);

    // The end id of B's second link is C: the map centres on C. The key
    // column moves nothing.
    links->setCurrentIndex(links->model()->index(1, 2));
    viewport = map->viewport();
    QCOMPARE(viewport.left() + (viewport.right() - viewport.left()) / 2, 300);
    QCOMPARE(viewport.top() + (viewport.bottom() - viewport.top()) / 2, 400);
    links->setCurrentIndex(links->model()->index(0, 0));
    // The viewport was stored after the move to C, so any movement caused by the key column would
    // show as a difference.
    QCOMPARE(map->viewport(), viewport);
}

void tst_Core::closingTheDatabaseEmptiesTables()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    // The tables are seen to be filled first, so the zero counts at the end are the effect of
    // closing.
    QCOMPARE(m_core->mainWindow()->pointsTableView()->model()->rowCount(), 3);

    QAction* close = menuAction(QStringLiteral("Закрыть бд"));
    QVERIFY(close);
    close->trigger();
    // Closing takes effect within the trigger call, so nothing is waited for.
    QVERIFY(!m_core->worldMap()->database());
    QCOMPARE(m_core->mainWindow()->windowTitle(), QStringLiteral("Marlwick"));
    QCOMPARE(m_core->mainWindow()->pointsTableView()->model()->rowCount(), 0);
    QCOMPARE(m_core->mainWindow()->linksTableView()->model()->rowCount(), 0);
}

void tst_Core::rebuildsReleaseOldModels()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    QTableView* points = m_core->mainWindow()->pointsTableView();
    QTableView* links = m_core->mainWindow()->linksTableView();

    // A QPointer becomes null when its object is deleted, so these entries show later which models
    // are gone without keeping any of them alive.
    QVector<QPointer<QObject>> models;
    // The plain pointer stays good because the database owns the point and remains open during the
    // whole loop.
    GpsPoint* point = m_core->worldMap()->database()->points().begin()->second.get();
    for (int i = 0; i < 2000; ++i) {
        m_core->worldMap()->database()->setPointSelected(point, i % 2 == 0);
        // Models are noted at steps 0, 200 and so on up to 1800, ten rounds with two models each.
        // The last round is followed by 199 more changes, so all the noted models should have been
        // replaced.
        if (i % 200 == 0) {
            models.append(points->model());
            models.append(links->model());
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (const auto& model : models)
        QVERIFY(!model);
    QVERIFY(points->model());
    QVERIFY(links->model());
    // A view makes a new selection model each time it is given a model. The limit of 2 does not
    // tie the test to an exact count, while one kept per rebuild would go far beyond it.
    QVERIFY(points->findChildren<QItemSelectionModel*>().size() <= 2);
    QVERIFY(links->findChildren<QItemSelectionModel*>().size() <= 2);
}

// The place of this line in the file does not matter: the test functions defined below it are
// declared as slots in the class above and are run like the others.
QTEST_MAIN(tst_Core)
// A bot's character report over the real bot link reaches the characters
// list and leaves the tables, and a cell editor in them, as they are.
void tst_Core::botReportsLeaveTheTables()
{
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    QTableView* table = m_core->mainWindow()->pointsTableView();
    QAbstractItemModel* points = table->model();
    // Opens a real cell editor on A's name. If the table were given a new model the editor would
    // close, so it serves as a second sign that the table was left alone.
    table->edit(points->index(0, 4));
    const QPointer<QLineEdit> editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());

    QTcpSocket bot;
    bot.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
    QVERIFY(bot.waitForConnected(5000));
    QByteArray frame = QByteArray::fromHex("1C 00 00 00 00 00 05 00 00 00 04 00 41 00 42 00"
                                           "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00");
    // Ten reports go out, differing only in the 32-bit little-endian number at offset 16. The last
    // one carries 19, which the test waits for as the character's x position.
    for (qint32 x = 10; x < 20; ++x) {
        qToLittleEndian<qint32>(x, frame.data() + 16);
        // The socket copies the bytes it is given, so the same buffer can be changed for the next
        // report.
        bot.write(frame);
    }
    // Ten reports about the same character must leave a single entry in the list.
    QTRY_COMPARE(m_core->mainWindow()->accountComboBox()->count(), 1);
    // Waiting for the last value ensures that all ten reports have been handled before the table
    // is checked.
    QTRY_COMPARE(m_core->worldMap()->playersModel()->findPlayer(5)->position().x(), 19.0f);
    QCOMPARE(table->model(), points);
    QVERIFY(editor && editor->isVisible());
}

void tst_Core::editsOutsideTheTablesLeaveThem_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("rebuilt");

    // With the selection used by the test, the tables show point A and its link with B and nothing
    // else. "Not shown" therefore covers C, D and the link between B and C.
    QTest::newRow("rename a point not shown") << "rename D" << false;
    QTest::newRow("move a point not shown") << "move C" << false;
    QTest::newRow("add a point") << "add" << false;
    QTest::newRow("link two points not shown") << "link C D" << false;
    QTest::newRow("rename the selected point") << "rename A" << true;
    // Renaming B leaves the links table as it is, while moving B rebuilds it. A link's row thus
    // depends on the position of its far end but not on that point's name.
    QTest::newRow("rename the far end of a shown link") << "rename B" << false;
    QTest::newRow("move the far end of a shown link") << "move B" << true;
    QTest::newRow("remove the far end of a shown link") << "remove B" << true;
    QTest::newRow("link the selected point") << "link A D" << true;
    QTest::newRow("remove a shown link") << "unlink A B" << true;
}

// Only a change of a row the tables show rebuilds them; any other edit leaves
// them, and a cell editor in them, as they are.
void tst_Core::editsOutsideTheTablesLeaveThem()
{
    QFETCH(QString, edit);
    QFETCH(bool, rebuilt);

    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    GpsDatabase* database = m_core->worldMap()->database();
    // Selects only A, which gives one row in each table.
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(200, 200)));
    QTableView* table = m_core->mainWindow()->pointsTableView();
    // The model's address is kept to detect a rebuild, since a rebuild puts a new model object in
    // place of the old one.
    QAbstractItemModel* points = table->model();
    QAbstractItemModel* links = m_core->mainWindow()->linksTableView()->model();
    QCOMPARE(points->rowCount(), 1);
    QCOMPARE(links->rowCount(), 1);
    table->edit(points->index(0, 4));
    const QPointer<QLineEdit> editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());

    // Finds a point by name and returns a shared pointer, so the point stays alive during the call
    // that removes it. An unknown name gives a null pointer.
    const auto point = [database](const QString& name) {
        for (const auto& entry : database->points()) {
            if (entry.second->name() == name)
                return entry.second;
        }
        return std::shared_ptr<GpsPoint>();
    };
    // The first word picks the operation and the others name the points it works on. "link A D"
    // becomes addLink with A and D; what is not matched by the other branches is "unlink".
    const QStringList words = edit.split(QLatin1Char(' '));
    if (words.at(0) == QLatin1String("rename"))
        QVERIFY(database->renamePoint(point(words.at(1)), QStringLiteral("Renamed")));
    else if (words.at(0) == QLatin1String("move"))
        QVERIFY(database->movePoint(point(words.at(1)), 700, 800));
    else if (words.at(0) == QLatin1String("remove"))
        database->removePoint(point(words.at(1)));
    else if (words.at(0) == QLatin1String("add"))
        QVERIFY(database->addPoint(900, 900, 0, QStringLiteral("E")));
    else if (words.at(0) == QLatin1String("link"))
        database->addLink(point(words.at(1)).get(), point(words.at(2)).get(), false);
    else
        database->removeLinkBetween(point(words.at(1)).get(), point(words.at(2)).get());

    // Both tables are expected to be replaced together or not at all, even when only one of them
    // shows the changed row, as when A is renamed.
    QCOMPARE(table->model() != points, rebuilt);
    QCOMPARE(m_core->mainWindow()->linksTableView()->model() != links, rebuilt);
    // The editor is checked only when the tables stay, because a new model takes the open editor
    // with it.
    if (!rebuilt)
        QVERIFY(editor && editor->isVisible());
}

// The maxBotConnections setting limits the bots; one turned away is named in
// the status bar.
void tst_Core::botConnectionLimit()
{
    {
        // The limit has to be stored before the Core starts, because the test expects the server
        // to have it right after the start. The block closes the settings object first.
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        settings.setValue(QStringLiteral("Settings/maxBotConnections"), 1);
    }
    m_core = EditorLaunch::start({});
    QCOMPARE(m_core->socketServer()->maxConnections(), 1);
    const quint16 port = m_core->socketServer()->serverPort();
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(first.waitForConnected(5000));
    // The first bot must have been counted before the second one connects, or the second could
    // take the single place.
    QTRY_COMPARE(m_core->socketServer()->connectionCount(), 1);
    QTcpSocket second;
    // The spy is created before connecting, so that a disconnection arriving early is recorded
    // too.
    QSignalSpy closed(&second, &QTcpSocket::disconnected);
    second.connectToHost(QHostAddress::LocalHost, port);
    // The system completes a TCP connection before the server program sees it, so even a bot that
    // is turned away connects at first and is disconnected afterwards.
    QVERIFY(second.waitForConnected(5000));
    // If the disconnection came before this line, wait would find no further signal and return
    // false; the recorded count then decides.
    QVERIFY(closed.wait(5000) || closed.count() == 1);
    QCOMPARE(m_core->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Подключение бота отклонено: достигнут предел в 1 подключённых ботов"));
    // Turning the second bot away must not disturb the first.
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
}

// Another program adds a point while the map is dragged: it is read in once
// the button is released, and the status bar says what changed.
void tst_Core::outsideChangeWaitsForTheDrag()
{
    const QString path = makeChainDatabase();
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), path});
    QTRY_VERIFY(m_core->worldMap()->database());
    WorldMap* map = m_core->worldMap();
    WorldWidget* widget = m_core->worldWidget();
    // Holding the right button down starts the drag, and it stays down while the other program
    // writes to the file.
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(m_core->mouseStateMachine()->isInteracting());

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'E');",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    // The check is called directly, so the test does not depend on when the editor would look at
    // the file by itself.
    map->checkOutsideChanges();
    // Still the four points from the chain database: the change is in the file but is held back
    // during the drag.
    QCOMPARE(map->database()->points().size(), size_t(4));

    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, QPoint(40, 20));
    QVERIFY(!m_core->mouseStateMachine()->isInteracting());
    // The change was not lost by being held back. The first check after the release finds it, and
    // point E brings the count to five.
    map->checkOutsideChanges();
    QCOMPARE(map->database()->points().size(), size_t(5));
    QCOMPARE(m_core->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Перечитано: файл изменён другой программой: добавлено точек: 1"));

    // The same while a cell of the points table is being edited.
    GpsDatabase* database = map->database();
    // Selecting A gives the points table a row to edit. The change made below concerns D, which is
    // not selected, so the open editor is the only thing that can hold it back.
    database->setPointSelected(database->points().at(1).get(), true);
    QTableView* table = m_core->mainWindow()->pointsTableView();
    QVERIFY(table->model()->rowCount() > 0);
    table->edit(table->model()->index(0, 1));
    QVERIFY(m_core->mainWindow()->isEditingCell());
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "UPDATE point SET name = 'far' WHERE id = 4;", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    map->checkOutsideChanges();
    // D keeps its old name as long as the cell is being edited.
    QCOMPARE(database->points().at(4)->name(), QStringLiteral("D"));
    // The editor takes the key itself: the window need not have become the
    // active one on the virtual display by now.
    QWidget* editor = nullptr;
    // The search accepts any kind of widget, because the editor depends on the type of the cell.
    // Only direct children count, so that a part inside a compound editor is not taken for the
    // editor itself.
    for (QWidget* child :
         table->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            editor = child;
    }
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    // The editor is closed through the event loop, so the test waits until the window reports that
    // editing is over before it checks the file again.
    QTRY_VERIFY(!m_core->mainWindow()->isEditingCell());
    map->checkOutsideChanges();
    // The same database pointer is still used: rereading updates the points inside the open
    // database and does not replace the object. The points are fetched anew by id.
    QCOMPARE(database->points().at(4)->name(), QStringLiteral("far"));
    // The selection of A outlasts the rereading.
    QVERIFY(database->points().at(1)->isSelected());
}

void tst_Core::lostFileOffersReopenOrClose_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("reopen") << true;
    QTest::newRow("close") << false;
}

void tst_Core::lostFileOffersReopenOrClose()
{
    QFETCH(bool, reopen);
    const QString path = makeChainDatabase();
    m_core = EditorLaunch::start({QStringLiteral("--dbpath"), path});
    QTRY_VERIFY(m_core->worldMap()->database());
    WorldMap* map = m_core->worldMap();
    // Valid only until a button is clicked, since both answers may do away with this database
    // object. After the click the test asks the map again.
    GpsDatabase* lost = map->database();
    // Unix lets a file be removed while it is open, so this works although the Core still has the
    // database open.
    QVERIFY(QFile::remove(path));
    map->checkOutsideChanges();

    FileLostPrompt* prompt = m_core->fileLostPrompt();
    QMessageBox* box = prompt->box();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // The message must not block the editor, so the window stays usable while the question is
    // open.
    QVERIFY(!box->isModal());
    QVERIFY(box->text().contains(path));
    QVERIFY(!prompt->reopenButton()->accessibleName().isEmpty());
    QVERIFY(!prompt->closeButton()->accessibleName().isEmpty());
    QVERIFY(lost->isFileLost());
    // The points are still in memory after the file is gone.
    QCOMPARE(map->database()->points().size(), size_t(4));

    (reopen ? prompt->reopenButton() : prompt->closeButton())->click();
    // The box may go away only after the click has been handled, so its end is waited for before
    // the result is judged.
    QTRY_VERIFY(!prompt->box());
    if (reopen) {
        QVERIFY(map->database());
        QVERIFY(map->database()->isOpen());
        QCOMPARE(map->database()->path(), path);
        // Reopening makes a file appear at the old path again, and the map ends up with an open
        // database there.
        QVERIFY(QFile::exists(path));
    } else {
        QVERIFY(!map->database());
        // Closing must not bring the removed file back.
        QVERIFY(!QFile::exists(path));
    }
}

#include "tst_core.moc"
