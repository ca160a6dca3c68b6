#include "app/cmdparser.h"
#include "app/core.h"
#include "app/translations.h"
#include "database/gpsdatabase.h"
#include "support/testenvironment.h"
#include "ui/mainwindow.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// main installs the map view's context format before the application object
// exists; QTEST_MAIN makes the application, so this runs before it.
const bool defaultFormatSet = [] {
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
    void portInUseIsReported();
    void languageChoiceEmitsLocale();
    void unloadTilesSetting();
    void levelListSwitchesMapLevel();
    void startLevelShownInTheLevelList();
    void languageChangeKeepsLevelAndTitle();
    void tablesFollowTheSelection();
    void tableEditIsSaved();
    void tableNavigationCentresTheMap();
    void closingTheDatabaseEmptiesTables();
    void rebuildsReleaseOldModels();

private:
    std::unique_ptr<Core> start(const QStringList& options);
    QString makeChainDatabase();
    QAction* menuAction(const QString& text) const;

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
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.clear();
}

void tst_Core::cleanup()
{
    m_core.reset();
}

std::unique_ptr<Core> tst_Core::start(const QStringList& options)
{
    // Port 0 keeps the bot server clear of an editor running on the machine;
    // a --port among the options comes later and wins.
    auto parser = std::make_shared<CmdParser>();
    if (!parser->parse(
            QStringList{QStringLiteral("marlwick"), QStringLiteral("--port"), QStringLiteral("0")}
            + options))
        return nullptr;
    auto core = std::make_unique<Core>(parser);
    core->showMainWindow();
    return core;
}

// Points A (1), B (2), C (3) linked in a chain A-B-C, and D (4) alone.
QString tst_Core::makeChainDatabase()
{
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("chain%1.db3").arg(++count));
    GpsDatabase database(path);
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
    QTest::newRow("three parts keep the default") << QStringLiteral("10,20,800") << QRect();
}

void tst_Core::windowGeometry()
{
    QFETCH(QString, winpos);
    QFETCH(QRect, expected);
    m_core = start({QStringLiteral("--winpos"), winpos});
    MainWindow* window = m_core->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (expected.isNull()) {
        QCOMPARE(window->size(), QSize(1067, 718));
    } else {
        QTRY_COMPARE(window->frameGeometry().topLeft(), expected.topLeft());
        QCOMPARE(window->size(), expected.size());
    }
}

void tst_Core::startsWithDefaults()
{
    m_core = start({});
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("fusion"));
    QVERIFY(m_core->mainWindow()->unloadTilesAction()->isChecked());
    QCOMPARE(m_core->worldMap()->mapPath(), QString());
    QCOMPARE(m_core->worldMap()->mapMultiplier(), 1.0);
    QVERIFY(!m_core->worldMap()->database());
    // Empty tables with their column titles.
    for (QTableView* table :
         {m_core->mainWindow()->pointsTableView(), m_core->mainWindow()->linksTableView()}) {
        QVERIFY(table->model());
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(table->model()->columnCount(), 5);
    }

    const auto trays = m_core->mainWindow()->findChildren<QSystemTrayIcon*>();
    QCOMPARE(trays.size(), 1);
    QCOMPARE(trays.first()->toolTip(), QStringLiteral("Marlwick"));
}

void tst_Core::portInUseIsReported()
{
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::Any, 0));
    const QString port = QString::number(blocker.serverPort());
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Bot server: cannot listen on port ") + port));
    m_core = start({QStringLiteral("--port"), port});
    QVERIFY(m_core);
}

void tst_Core::languageChoiceEmitsLocale()
{
    m_core = start({});
    QSignalSpy locales(m_core.get(), &Core::setLocale);
    QAction* english = menuAction(QStringLiteral("English"));
    QVERIFY(english);
    english->trigger();
    QCOMPARE(locales.size(), 1);
    QCOMPARE(locales.first().first().toString(), QStringLiteral("en_EN"));
}

void tst_Core::unloadTilesSetting()
{
    m_core = start({});
    QAction* unload = m_core->mainWindow()->unloadTilesAction();
    unload->toggle();
    {
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        QCOMPARE(settings.value(QStringLiteral("Settings/unloadTiles")).toBool(), false);
    }
    m_core.reset();
    m_core = start({});
    QVERIFY(!m_core->mainWindow()->unloadTilesAction()->isChecked());
}

void tst_Core::levelListSwitchesMapLevel()
{
    m_core = start({});
    QComboBox* levels = m_core->mainWindow()->mapLevelComboBox();
    levels->setCurrentIndex(3);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    levels->setCurrentIndex(0);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(0));
}

void tst_Core::languageChangeKeepsLevelAndTitle()
{
    m_core = start({});
    MainWindow* window = m_core->mainWindow();
    window->mapLevelComboBox()->setCurrentIndex(3);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    window->setWindowTitle(QStringLiteral("routes/city.db3"));

    // The refilled level list keeps its choice and the map its level; the
    // title keeps the file name.
    Translations translations;
    translations.install(QStringLiteral("en"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(window->mapLevelComboBox()->currentText(), QStringLiteral("3"));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(3));
    QCOMPARE(window->windowTitle(), QStringLiteral("routes/city.db3"));
}

void tst_Core::startLevelShownInTheLevelList()
{
    m_core = start({QStringLiteral("--maplevel"), QStringLiteral("3")});
    QComboBox* levels = m_core->mainWindow()->mapLevelComboBox();
    QCOMPARE(levels->currentText(), QStringLiteral("3"));
    QTRY_COMPARE(m_core->worldMap()->mapLevel(), qint16(3));

    // Back to the base map from the list.
    levels->setCurrentIndex(0);
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(0));
}

void tst_Core::tablesFollowTheSelection()
{
    m_core = start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));

    QAbstractItemModel* points = m_core->mainWindow()->pointsTableView()->model();
    QCOMPARE(points->rowCount(), 3);
    QCOMPARE(points->index(0, 0).data().toInt(), 1);
    QCOMPARE(points->index(2, 4).data().toString(), QStringLiteral("C"));

    // A's link, then B's two, then C's: the links between selected points
    // are listed once per point.
    QAbstractItemModel* links = m_core->mainWindow()->linksTableView()->model();
    QCOMPARE(links->rowCount(), 4);
    const QVector<QPair<int, int>> expected{{1, 2}, {1, 2}, {2, 3}, {2, 3}};
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(links->index(row, 1).data().toInt(), expected[row].first);
        QCOMPARE(links->index(row, 2).data().toInt(), expected[row].second);
    }
}

void tst_Core::tableEditIsSaved()
{
    const QString path = makeChainDatabase();
    m_core = start({QStringLiteral("--dbpath"), path});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(200, 200)));

    QTableView* view = m_core->mainWindow()->pointsTableView();
    QCOMPARE(view->model()->rowCount(), 1);
    QVERIFY(view->model()->setData(view->model()->index(0, 4), QStringLiteral("Gate")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Rebuilt, still selected, and in the file.
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 4).data().toString(), QStringLiteral("Gate"));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM point WHERE id = 1;", -1, &statement, nullptr);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
             QStringLiteral("Gate"));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

void tst_Core::tableNavigationCentresTheMap()
{
    m_core = start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    WorldMap* map = m_core->worldMap();

    // Choosing B's row centres on B and narrows the links table to B's links.
    QTableView* points = m_core->mainWindow()->pointsTableView();
    points->setCurrentIndex(points->model()->index(1, 0));
    QRect viewport = map->viewport();
    QCOMPARE(viewport.left() + (viewport.right() - viewport.left()) / 2, 300);
    QCOMPARE(viewport.top() + (viewport.bottom() - viewport.top()) / 2, 100);
    QTableView* links = m_core->mainWindow()->linksTableView();
    QCOMPARE(links->model()->rowCount(), 2);

    // The end id of B's second link is C: the map centres on C. The key
    // column moves nothing.
    links->setCurrentIndex(links->model()->index(1, 2));
    viewport = map->viewport();
    QCOMPARE(viewport.left() + (viewport.right() - viewport.left()) / 2, 300);
    QCOMPARE(viewport.top() + (viewport.bottom() - viewport.top()) / 2, 400);
    links->setCurrentIndex(links->model()->index(0, 0));
    QCOMPARE(map->viewport(), viewport);
}

void tst_Core::closingTheDatabaseEmptiesTables()
{
    m_core = start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    m_core->worldMap()->selectPointsInRect(QRect(QPoint(0, 0), QPoint(500, 500)));
    QCOMPARE(m_core->mainWindow()->pointsTableView()->model()->rowCount(), 3);

    QAction* close = menuAction(QStringLiteral("Закрыть бд"));
    QVERIFY(close);
    close->trigger();
    QVERIFY(!m_core->worldMap()->database());
    QCOMPARE(m_core->mainWindow()->windowTitle(), QStringLiteral("Marlwick"));
    QCOMPARE(m_core->mainWindow()->pointsTableView()->model()->rowCount(), 0);
    QCOMPARE(m_core->mainWindow()->linksTableView()->model()->rowCount(), 0);
}

void tst_Core::rebuildsReleaseOldModels()
{
    m_core = start({QStringLiteral("--dbpath"), makeChainDatabase()});
    QTRY_VERIFY(m_core->worldMap()->database());
    QTableView* points = m_core->mainWindow()->pointsTableView();
    QTableView* links = m_core->mainWindow()->linksTableView();

    QVector<QPointer<QObject>> models;
    for (int i = 0; i < 2000; ++i) {
        m_core->worldMap()->updateElements();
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
    QVERIFY(points->findChildren<QItemSelectionModel*>().size() <= 2);
    QVERIFY(links->findChildren<QItemSelectionModel*>().size() <= 2);
}

QTEST_MAIN(tst_Core)
#include "tst_core.moc"
