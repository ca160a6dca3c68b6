/*
 * Drives a WorldMap through its public methods and reads the outcome from its getters, its
 * GpsDatabase, its PlayersModel and the signals it sends. A typical test builds its own map,
 * brings it into a known state, attaches a SignalLog or QSignalSpy, makes the call under test and
 * compares what was sent, so set-up has to come before the log. The tests share the stored program
 * settings, which init() clears, and one temporary directory whose files stay until the end, which
 * is why tests use differing database names. Ages of characters come from a clock the test sets,
 * while tile results arrive through the event loop and are awaited with QTRY_COMPARE.
 */
#include "world/worldmap.h"

#include "app/translations.h"
#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"
#include "support/routefilecheck.h"
#include "support/routefixture.h"
#include "support/testenvironment.h"
#include "world/routehistory.h"
#include "world/tilegrid.h"

#include <QColor>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

// Lets std::set<int> travel in a QVariant, which addColumn() and QFETCH need for the expected ids
// of selectPointsInRect(). The macro has to stand at global scope, so it cannot move into the
// unnamed namespace below.
Q_DECLARE_METATYPE(std::set<int>)

namespace {

// Returns a QSettings by value although it cannot be copied: C++17 builds the returned temporary
// straight in the caller's variable. The two names must be those the map reads, or init() would
// clear a different store and storedMultiplier() would set a value no map sees.
QSettings programSettings()
{
    return QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
}

// The names of the world map's signals in the order they were emitted, for as
// long as the log exists.
class SignalLog : public QObject
{
public:
    // The connections name the log as their context object, so Qt drops them when the log is
    // destroyed. Signals without a line here, such as followPausedChanged, databaseNotice,
    // databaseReplaced and databaseFileLost, leave no entry, so an empty log says nothing about
    // them; tests that care use a QSignalSpy.
    explicit SignalLog(WorldMap* map)
    {
        // Turns a name into a slot without parameters. Qt accepts a functor that takes fewer
        // arguments than the signal sends, so one form fits all these signatures. The inner lambda
        // keeps just the pointer, which stays valid because the names are string literals.
        auto record = [this](const char* name) {
            return [this, name] { names << QString::fromLatin1(name); };
        };
        connect(map, &WorldMap::tileUpdated, this, record("tileUpdated"));
        connect(map, &WorldMap::elementsUpdated, this, record("elementsUpdated"));
        connect(map, &WorldMap::graphChanged, this, record("graphChanged"));
        connect(map, &WorldMap::selectionChanged, this, record("selectionChanged"));
        connect(map, &WorldMap::charactersChanged, this, record("charactersChanged"));
        connect(map, &WorldMap::contextUpdateStarted, this, record("contextUpdateStarted"));
        connect(map, &WorldMap::contextUpdateEnded, this, record("contextUpdateEnded"));
        connect(map, &WorldMap::viewportMoved, this, record("viewportMoved"));
        connect(map, &WorldMap::pointAdded, this, record("pointAdded"));
        connect(map, &WorldMap::databaseOpenFailed, this, record("databaseOpenFailed"));
        connect(map, &WorldMap::databaseEditFailed, this, record("databaseEditFailed"));
    }

    QStringList names;
};

QStringList debugMessages;

// Writes to a variable at namespace scope because a Qt message handler is a plain function and
// cannot capture anything. Other message types are dropped and not passed on, so a test restores
// the previous handler right after the call it watches.
void collectDebugMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg) {
        debugMessages << message;
    }
}

// Both corners are inclusive, unlike QRect(x, y, width, height): 0, 0, 799, 599 is 800 x 600, and
// 0, 0, -1, -1 equals a default QRect. Nothing is normalized, which the upside-down selection rows
// rely on.
QRect worldRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The nine cells wanted for a viewport at the origin: cell (20, 18), which holds the origin, and
// its neighbours. The row runs fastest, so the order is (19, 17), (19, 18), (19, 19), (20, 17) and
// so on, with the middle cell at index 4. Swapping the loops would keep the set but break the
// order comparisons.
std::vector<QPoint> originRangeInRequestOrder()
{
    std::vector<QPoint> cells;
    for (int column = 19; column <= 21; ++column) {
        for (int row = 17; row <= 19; ++row) {
            cells.emplace_back(column, row);
        }
    }
    return cells;
}

std::vector<QPoint> cellsOf(const std::vector<std::shared_ptr<MapTile>>& tiles)
{
    std::vector<QPoint> cells;
    for (const auto& tile : tiles) {
        cells.push_back(tile->tileRect().topLeft());
    }
    return cells;
}

// Reads the selection from the points themselves, not from the map. The std::set makes order
// irrelevant and is simply empty when nothing is selected.
std::set<int> selectedIds(const GpsDatabase& database)
{
    std::set<int> ids;
    for (const auto& entry : database.points()) {
        if (entry.second->isSelected()) {
            ids.insert(entry.first);
        }
    }
    return ids;
}

// Gives each report the same name, which tests compare with the character's name and list text. A
// test that needs another name changes the field afterwards.
ZelvarObjectInfo info(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    ZelvarObjectInfo report;
    report.objId = objId;
    report.name = QStringLiteral("Brannoc");
    report.x = x;
    report.y = y;
    report.z = z;
    return report;
}

// Carries no name. The map treats the two kinds differently: an info report places a character,
// while a movement report can become a route point and leaves the stored position alone, as
// recordingTurnsMovesIntoPoints() checks.
ZelvarObjectMovingInfo moving(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    ZelvarObjectMovingInfo report;
    report.objId = objId;
    report.x = x;
    report.y = y;
    report.z = z;
    return report;
}

using PointArgs = QList<QVariant>;

// Has the shape QSignalSpy stores for one pointAdded, a list of the arguments as QVariants, so a
// whole emission is compared at once.
PointArgs pointArgs(int x, int y, int z)
{
    return {x, y, z};
}

} // namespace

// Qt Test runs the private slots in declaration order, apart from the special names:
// initTestCase() once at the start, init() before each test function and data row, and a slot
// ending in _data to supply the rows of its namesake. A new test has to be declared here to be
// run; its definition may stand anywhere.
class tst_WorldMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void settingsDefaults();
    void storedMultiplier_data();
    void storedMultiplier();
    void settingsWrittenAndReadBack();

    void centerOn_data();
    void centerOn();

    void sameMapLevelOnlyUpdatesElements();
    void newMapLevelDropsTiles();
    void newMapFolderDropsTiles();
    void missingCellsStayBounded();

    void tileRequestsInOrderAndOnce();
    void missingCellsAfterLevelChangeWithPendingLoads();

    void openReplaceAndCloseDatabase();
    void closingWithoutDatabaseStillUpdates();
    void unopenableDatabaseIsReported();
    void failedEditIsReported();
    void destructionOrder();

    void selectPointsInRect_data();
    void selectPointsInRect();
    void bandSelectionMatchesScan_data();
    void bandSelectionMatchesScan();
    void nearestPointMatchesWalk_data();
    void nearestPointMatchesWalk();
    void nearestPointAnywhere_data();
    void nearestPointAnywhere();
    void gridFollowsInMemoryMoves();
    void smallSelectionSelectsWhatItHolds();
    void selectionWithoutDatabase();

    void bulkEdits_data();
    void bulkEdits();
    void recordingWhileTheFileIsLocked();
    void linkAllAsksFirst_data();
    void linkAllAsksFirst();
    void bulkEditsWithoutDatabase_data();
    void bulkEditsWithoutDatabase();

    void infoReportsKeepCharacters();
    void followingCentresOnEveryReport();
    void followingCentresAtOrigin();
    void followingAtTheEndsOfTheRange_data();
    void followingAtTheEndsOfTheRange();
    void recordingTurnsMovesIntoPoints();
    void recordingNeedsDatabase();
    void addPointAtCharacter();
    void addPointRounding_data();
    void addPointRounding();
    void noCharacterChosen();
    void batchKeepsEveryMovementInOrder();
    void batchListsAndRenamesTogether();
    void switchSignals();
    void silentCharacterGreyedAndDisconnectedRemoved();
    void removeAtOnceAndComeBack();
    void trailKeepsTheLastMinuteOrReports();
    void panOrZoomPausesFollowing();

    void outsideChangesFollowedKeepingTheView();
    void reloadWaitsForTheInteraction();
    void reloadNotices_data();
    void reloadNotices();
    void lostFileIsReported();

private:
    // Builds a path without creating anything. Files survive from one test to the next, so a test
    // that counts on ids starting at 1 needs a name of its own.
    QString databasePath(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// Qt Test skips the test functions when this one fails, so none goes on without a usable
// directory. prepare() runs ahead of the first init(), which already touches the stored settings.
void tst_WorldMap::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
}

// A new WorldMap takes its map folder, multiplier and viewport from the settings, as
// settingsWrittenAndReadBack() shows, so what one test stored would otherwise become the starting
// state of the next.
void tst_WorldMap::init()
{
    auto settings = programSettings();
    settings.clear();
}

void tst_WorldMap::settingsDefaults()
{
    WorldMap map;
    QCOMPARE(map.mapPath(), QString());
    QCOMPARE(map.mapMultiplier(), 1.0);
    QCOMPARE(map.viewport(), QRect());
    QCOMPARE(map.viewport(), worldRect(0, 0, -1, -1));
    QCOMPARE(map.mapLevel(), qint16(0));
    QVERIFY(!map.database());
    QVERIFY(map.playersModel());
    QVERIFY(map.tiles().empty());
    QVERIFY(!map.isAddPointOnFollowedObject());
    QCOMPARE(map.startDatabasePath(), QString());
    QCOMPARE(map.startPosition(), QPoint(0, 0));
    QCOMPARE(map.startMapLevel(), qint16(0));

    map.setStartDatabasePath(QStringLiteral("routes/a.db3"));
    map.setStartPosition(QPoint(12, -7));
    map.setStartMapLevel(3);
    QCOMPARE(map.startDatabasePath(), QStringLiteral("routes/a.db3"));
    QCOMPARE(map.startPosition(), QPoint(12, -7));
    QCOMPARE(map.startMapLevel(), qint16(3));
}

// The stored column is a QVariant because a setting can hold any type; one row stores text that
// cannot be read as a number. A value outside the limits, such as 0.01, gives 1.0 and is not
// pulled to the nearest limit.
void tst_WorldMap::storedMultiplier_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("multiplier");

    QTest::newRow("zero reads as one") << QVariant(0.0) << 1.0;
    QTest::newRow("2.5") << QVariant(2.5) << 2.5;
    QTest::newRow("not a number reads as one") << QVariant(QStringLiteral("wide")) << 1.0;
    QTest::newRow("beyond the zoom limits reads as one") << QVariant(0.01) << 1.0;
    QTest::newRow("the largest zoom-out") << QVariant(390.0) << 390.0;
}

void tst_WorldMap::storedMultiplier()
{
    QFETCH(QVariant, stored);
    QFETCH(double, multiplier);
    {
        auto settings = programSettings();
        settings.setValue(QStringLiteral("Settings/mapMultiplier"), stored);
    }
    WorldMap map;
    QCOMPARE(map.mapMultiplier(), multiplier);
}

// Uses two maps in turn. The scope destroys the first before the second is built, so the values
// compared at the end can have come from the settings alone.
void tst_WorldMap::settingsWrittenAndReadBack()
{
    const QString folder = m_dir.filePath(QStringLiteral("maps"));
    const QRect viewport = worldRect(-500, 200, 1099, 1199);
    {
        WorldMap map;
        SignalLog log(&map);
        map.setMapPath(folder);
        QCOMPARE(log.names, QStringList({QStringLiteral("contextUpdateStarted"),
                                         QStringLiteral("contextUpdateEnded"),
                                         QStringLiteral("viewportMoved")}));
        QCOMPARE(map.mapPath(), folder);

        log.names.clear();
        map.setMapMultiplier(3.25);
        map.setViewport(viewport);
        QCOMPARE(map.viewport(), viewport);
        QCOMPARE(log.names, QStringList());
        // The multiplier is saved at once, the viewport only when asked.
        auto settings = programSettings();
        settings.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(settings.value(QStringLiteral("mapMultiplier")).toDouble(), 3.25);
        QVERIFY(!settings.contains(QStringLiteral("viewportWorldLocation")));
        map.saveViewport();
    }
    WorldMap map;
    QCOMPARE(map.mapPath(), folder);
    QCOMPARE(map.mapMultiplier(), 3.25);
    QCOMPARE(map.viewport(), viewport);
}

// centerOn() keeps the size and subtracts half the distance between the corners, truncated. For 0
// to 799 that is 399, so a centre at x = 1000 gives 601 to 1400; vertically 299 gives 701 to 1300.
// An empty viewport has right = left - 1, whose half truncates to 0, so its top-left lands on the
// centre itself.
void tst_WorldMap::centerOn_data()
{
    QTest::addColumn<QRect>("viewport");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("centred");

    QTest::newRow("halves truncated")
        << worldRect(0, 0, 799, 599) << QPoint(1000, 1000) << worldRect(601, 701, 1400, 1300);
    QTest::newRow("negative centre")
        << worldRect(0, 0, 799, 599) << QPoint(-1000, -50) << worldRect(-1399, -349, -600, 250);
    // A top-left corner exactly at the origin is a position like any other.
    QTest::newRow("top-left lands on origin")
        << worldRect(5000, 7000, 5799, 7599) << QPoint(399, 299) << worldRect(0, 0, 799, 599);
    QTest::newRow("already centred at origin")
        << worldRect(0, 0, 799, 599) << QPoint(399, 299) << worldRect(0, 0, 799, 599);
    QTest::newRow("empty viewport keeps its size")
        << QRect() << QPoint(30, 40) << worldRect(30, 40, 29, 39);
}

void tst_WorldMap::centerOn()
{
    QFETCH(QRect, viewport);
    QFETCH(QPoint, centre);
    QFETCH(QRect, centred);

    WorldMap map;
    map.setViewport(viewport);
    SignalLog log(&map);
    map.centerOn(centre.x(), centre.y());
    QCOMPARE(map.viewport(), centred);
    QCOMPARE(log.names, QStringList({QStringLiteral("viewportMoved")}));
}

// Setting the level the map already has, 0 by default, takes a short path: no context pair, no
// debug message, and the nine listed tiles stay. newMapLevelDropsTiles() is the counterpart with a
// real change.
void tst_WorldMap::sameMapLevelOnlyUpdatesElements()
{
    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(9));

    SignalLog log(&map);
    debugMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugMessages);
    map.setMapLevel(0);
    qInstallMessageHandler(previous);

    QCOMPARE(log.names, QStringList({QStringLiteral("elementsUpdated")}));
    QCOMPARE(debugMessages, QStringList());
    QCOMPARE(map.tiles().size(), size_t(9));
}

// A file missing on one level tells nothing about the same cell on another, so a real change has
// to empty missingTiles() as well as tiles(). Waiting for nine missing cells first makes sure
// there is something to drop and no old result is still on its way.
void tst_WorldMap::newMapLevelDropsTiles()
{
    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateTiles();
    QTRY_COMPARE(map.missingTiles().size(), size_t(9));

    SignalLog log(&map);
    debugMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugMessages);
    map.setMapLevel(-2);
    qInstallMessageHandler(previous);

    QCOMPARE(map.mapLevel(), qint16(-2));
    QCOMPARE(debugMessages, QStringList({QStringLiteral("set map level -2")}));
    QCOMPARE(
        log.names,
        QStringList({QStringLiteral("contextUpdateStarted"), QStringLiteral("contextUpdateEnded"),
                     QStringLiteral("elementsUpdated"), QStringLiteral("viewportMoved")}));
    QVERIFY(map.tiles().empty());
    QVERIFY(map.missingTiles().empty());
}

// Panning over many cells without files keeps at most MissingCellLimit of
// them beyond the wanted range; those in range are still not asked for again.
void tst_WorldMap::missingCellsStayBounded()
{
    // Nothing puts files in this folder, so the requests end as missing cells. Each viewport is 40
    // cells wide and high and the wanted range adds one on each side, giving 42 x 42 = 1764 cells.
    // The areas start 80 cells apart, so their ranges do not overlap and the totals are 1764, 3528
    // and 5292.
    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    const int span = 40 * TileGrid::TileSize;
    const auto area = [span](int index) {
        const int left = index * 2 * span;
        return worldRect(left, 0, left + span - 1, span - 1);
    };
    const size_t perArea = 42 * 42;
    for (int index = 0; index < 3; ++index) {
        map.setViewport(area(index));
        map.updateTiles();
        QTRY_COMPARE(map.missingTiles().size(), (index + 1) * perArea);
    }
    QVERIFY(map.missingTiles().size() > WorldMap::MissingCellLimit);

    // Going back trims the list to the cells of the current range. Had those been dropped too,
    // updateTiles() would have asked for them again and tiles() would not be empty at the end.
    map.setViewport(area(0));
    map.updateTiles();
    QCOMPARE(map.missingTiles().size(), perArea);
    const QRect range = TileGrid::wantedRange(area(0));
    for (const QPoint& cell : map.missingTiles())
        QVERIFY(range.contains(cell));
    QVERIFY(map.tiles().empty());
}

// A new folder empties both lists as a new level does, but without elementsUpdated. Emptying
// missingTiles() is what lets the cells be requested again, since cells listed there are skipped
// and the new folder may hold files for them.
void tst_WorldMap::newMapFolderDropsTiles()
{
    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateTiles();
    QTRY_COMPARE(map.missingTiles().size(), size_t(9));

    SignalLog log(&map);
    map.setMapPath(m_dir.filePath(QStringLiteral("othermaps")));
    QCOMPARE(log.names,
             QStringList({QStringLiteral("contextUpdateStarted"),
                          QStringLiteral("contextUpdateEnded"), QStringLiteral("viewportMoved")}));
    QVERIFY(map.tiles().empty());
    QVERIFY(map.missingTiles().empty());

    // The cells missing in the old folder are asked for again in the new one.
    map.updateTiles();
    QCOMPARE(cellsOf(map.tiles()), originRangeInRequestOrder());
    QTRY_COMPARE(map.missingTiles(), originRangeInRequestOrder());
}

// A cell is requested once, however often updateTiles() runs and wherever the viewport has been in
// between. With unloading off, a tile stays listed after its file proved missing, so nine cells at
// the origin and nine around the far viewport make 18; repeated requests would push the count
// higher.
void tst_WorldMap::tileRequestsInOrderAndOnce()
{
    WorldMap map;
    // Unloading would release the far tiles; here every tile stays listed.
    map.setUnloadTiles(false);
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 32749, 32749));
    map.updateTiles();

    const std::vector<QPoint> expected = originRangeInRequestOrder();
    QCOMPARE(cellsOf(map.tiles()), expected);
    for (const QPoint& cell : expected) {
        const std::shared_ptr<MapTile> tile = map.findTile(cell.x(), cell.y());
        QVERIFY(tile);
        QCOMPARE(tile->tileRect(), QRect(cell, cell));
    }
    QVERIFY(!map.findTile(22, 18));

    // One worker takes the loads in request order, so the missing files are
    // reported in that order too.
    QTRY_COMPARE(map.missingTiles().size(), expected.size());
    QCOMPARE(map.missingTiles(), expected);
    for (const auto& tile : map.tiles()) {
        QVERIFY(!tile->texture());
    }

    // Known cells, loaded or missing, are never asked for again.
    map.updateTiles();
    map.setViewport(worldRect(300000, 300000, 300799, 300599));
    map.updateTiles();
    map.setViewport(worldRect(0, 0, 32749, 32749));
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(18));
    // Index 4 is cell (20, 18) in request order. Getting the same object after the trip to the far
    // viewport shows that the tile was kept, not replaced by an equal one.
    QCOMPARE(map.findTile(20, 18), map.tiles().at(4));
    QTRY_COMPARE(map.missingTiles().size(), size_t(18));
    QCOMPARE(std::vector<QPoint>(map.missingTiles().begin(), map.missingTiles().begin() + 9),
             expected);
}

// Changes the level while nine loads are under way, when a result could arrive for a tile already
// destroyed. No event loop runs between updateTiles() and setMapLevel(), so no result can have
// been delivered by then.
void tst_WorldMap::missingCellsAfterLevelChangeWithPendingLoads()
{
    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 32749, 32749));
    map.updateTiles();
    // Nothing has come back yet: the results are delivered by the event loop.
    map.setMapLevel(2);
    QVERIFY(map.tiles().empty());
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(9));
    // The level-0 results were produced first; had any reached its destroyed
    // tile, it would have added a cell here before the new ones.
    QTRY_COMPARE(map.missingTiles().size(), size_t(9));
    QCoreApplication::processEvents();
    QCOMPARE(map.missingTiles(), originRangeInRequestOrder());
}

// Opens, replaces, reopens and closes a store within one map. The point added to the first file is
// there again after reopening, which shows that the edit reached the file; an empty path closes
// without opening another.
void tst_WorldMap::openReplaceAndCloseDatabase()
{
    WorldMap map;
    SignalLog log(&map);
    map.setDatabasePath(databasePath(QStringLiteral("first.db3")));
    QPointer<GpsDatabase> first = map.database();
    QVERIFY(first);
    QVERIFY(first->isOpen());
    first->addPoint(1, 2, 3, QStringLiteral("well"));
    // The opened store, then the added point.
    QCOMPARE(log.names,
             QStringList({QStringLiteral("graphChanged"), QStringLiteral("graphChanged")}));

    // The old store is closed and freed, and that is announced, before the
    // new one is opened: two graphs are never held at once.
    GpsDatabase* heldWhileClosing = first;
    QStringList namesWhenClosed;
    connect(first, &QObject::destroyed, this, [&] {
        heldWhileClosing = map.database();
        namesWhenClosed = log.names;
    });
    log.names.clear();
    map.setDatabasePath(databasePath(QStringLiteral("second.db3")));
    // The QPointer is already null on return: the old store is deleted within the call, not left
    // to the event loop.
    QVERIFY(!first);
    QVERIFY(!heldWhileClosing);
    QVERIFY(namesWhenClosed.isEmpty());
    QCOMPARE(log.names,
             QStringList({QStringLiteral("graphChanged"), QStringLiteral("graphChanged")}));
    QVERIFY(map.database());
    QVERIFY(map.database()->points().empty());

    map.setDatabasePath(databasePath(QStringLiteral("first.db3")));
    QCOMPARE(map.database()->points().size(), size_t(1));

    log.names.clear();
    map.setDatabasePath(QString());
    QVERIFY(!map.database());
    QCOMPARE(log.names, QStringList({QStringLiteral("graphChanged")}));
}

void tst_WorldMap::closingWithoutDatabaseStillUpdates()
{
    WorldMap map;
    SignalLog log(&map);
    map.setDatabasePath(QString());
    QVERIFY(!map.database());
    QCOMPARE(log.names, QStringList({QStringLiteral("graphChanged")}));
}

void tst_WorldMap::unopenableDatabaseIsReported()
{
    // An SQLite file starts with a fixed header, so 4096 bytes of x are rejected, whereas a path
    // that does not exist would be created as a new database. The scope closes the file, which
    // flushes the bytes before the map opens it.
    const QString garbage = databasePath(QStringLiteral("garbage.db3"));
    {
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("good.db3")));
    QPointer<GpsDatabase> previous = map.database();
    QVERIFY(previous);

    SignalLog log(&map);
    QSignalSpy errors(&map, &WorldMap::databaseOpenFailed);
    map.setDatabasePath(garbage);
    // The previous store is closed first, then the failure is reported.
    QCOMPARE(log.names,
             QStringList({QStringLiteral("graphChanged"), QStringLiteral("databaseOpenFailed"),
                          QStringLiteral("graphChanged")}));
    QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    // A store that is not open is not kept: callers only ever see an open
    // database or none.
    QVERIFY(!map.database());
    QVERIFY(!previous);

    // The edits that follow see no database and do nothing.
    map.linkAllSelectedObjects();
    map.selectPointsInRect(worldRect(0, 0, 100, 100));
    QCOMPARE(errors.count(), 1);
}

// Emits the store's signal directly, which works because Qt signals are public, so the forwarding
// and its text are tested without making a real write fail.
void tst_WorldMap::failedEditIsReported()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("edits.db3")));
    QVERIFY(map.database());
    QSignalSpy errors(&map, &WorldMap::databaseEditFailed);
    emit map.database()->editFailed(QStringLiteral("point not saved"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("point not saved"));
}

// The map is on the heap so that reset() destroys it at a chosen moment. The tile has to go
// between contextUpdateStarted and contextUpdateEnded, the pair that folder and level changes send
// too, and the players model has to go before the database.
void tst_WorldMap::destructionOrder()
{
    auto map = std::make_unique<WorldMap>();
    map->setDatabasePath(databasePath(QStringLiteral("teardown.db3")));
    map->setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map->setViewport(worldRect(0, 0, 799, 599));
    map->updateTiles();
    QVERIFY(!map->tiles().empty());

    QStringList order;
    auto record = [this, &order](QObject* sender, const QString& name) {
        connect(sender, &QObject::destroyed, this, [&order, name] { order << name; });
    };
    connect(map.get(), &WorldMap::contextUpdateStarted, this,
            [&order] { order << QStringLiteral("contextUpdateStarted"); });
    connect(map.get(), &WorldMap::contextUpdateEnded, this,
            [&order] { order << QStringLiteral("contextUpdateEnded"); });
    // Takes a raw pointer so that the test holds no share in the tile; a shared_ptr kept here
    // would put off its destruction past the closing signal. Just the first of the tiles is
    // watched, hence the single entry.
    record(map->tiles().front().get(), QStringLiteral("tile"));
    record(map->playersModel(), QStringLiteral("players model"));
    record(map->database(), QStringLiteral("database"));

    map.reset();
    QCOMPARE(order, QStringList({QStringLiteral("contextUpdateStarted"), QStringLiteral("tile"),
                                 QStringLiteral("contextUpdateEnded"),
                                 QStringLiteral("players model"), QStringLiteral("database")}));
}

// Coordinates are rounded with halves upward before the test, and the edges count as inside:
// floor(9.5 + 0.5) = 10, but floor(-9.5 + 0.5) = -9. The expected ids follow the order of the
// positions list in selectPointsInRect(), so a position inserted in the middle shifts them.
void tst_WorldMap::selectPointsInRect_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<std::set<int>>("selected");

    // Points by id: 1 (10, 0), 2 (9.5, 0) tested as 10, 3 (-9.5, 0) tested
    // as -9, 4 (-10, 0), 5 (11, 1), 6 (12, 0), 7 (10.4, 2.6) tested as (10, 3),
    // 8 (INT_MAX, 0) held as the float 2^31 and 9 (5e9, 1), both tested at
    // x = INT_MAX.
    QTest::newRow("3 x 1 strip") << worldRect(9, 0, 11, 0) << std::set<int>{1, 2};
    QTest::newRow("1 x 3 column") << worldRect(10, 0, 10, 2) << std::set<int>{1, 2};
    QTest::newRow("edges included") << worldRect(10, 0, 12, 3) << std::set<int>{1, 2, 5, 6, 7};
    QTest::newRow("minus 9.5 rounds up to -9") << worldRect(-9, -1, -7, 1) << std::set<int>{3};
    QTest::newRow("minus 10 stays at -10") << worldRect(-12, 0, -10, 0) << std::set<int>{4};
    QTest::newRow("upside down") << worldRect(12, 3, 10, 0) << std::set<int>{1, 2, 5, 6, 7};
    QTest::newRow("upside down 3 x 1") << worldRect(11, 0, 9, 0) << std::set<int>{1, 2};
    QTest::newRow("everything") << worldRect(-100, -100, 100, 100)
                                << std::set<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("nothing inside") << worldRect(500, 500, 600, 600) << std::set<int>{};
    // Both far points are too large for an int and have to be clamped to 2147483647, the right
    // edge here; a plain conversion of such a float is undefined in C++.
    QTest::newRow("at the int limit")
        << worldRect(2147483000, -1, 2147483647, 1) << std::set<int>{8, 9};
}

void tst_WorldMap::selectPointsInRect()
{
    QFETCH(QRect, rect);
    QFETCH(std::set<int>, selected);

    WorldMap map;
    // Each row has its own file because the expected ids count from 1; a shared file would still
    // hold the points of the row before.
    map.setDatabasePath(databasePath(
        QStringLiteral("select-%1.db3").arg(QString::fromLatin1(QTest::currentDataTag()))));
    GpsDatabase* database = map.database();
    QVERIFY(database);
    const QVector<QPointF> positions = {{10, 0}, {9.5, 0},    {-9.5, 0},         {-10, 0}, {11, 1},
                                        {12, 0}, {10.4, 2.6}, {2147483647.0, 0}, {5e9, 1}};
    for (const QPointF& position : positions) {
        const auto point = database->addPoint(0, 0, 0, QString());
        QVERIFY(point);
        // addPoint() takes whole numbers, so fractions and oversized values are set in memory.
        // This comes before the first selection, hence no pointMovedInMemory() call as in
        // gridFollowsInMemoryMoves().
        point->setPosition(QVector3D(float(position.x()), float(position.y()), 0));
        // Start with everything selected: points outside must be deselected.
        database->setPointSelected(point.get(), true);
    }
    QCOMPARE(database->points().begin()->first, 1);

    SignalLog log(&map);
    map.selectPointsInRect(rect);
    QCOMPARE(selectedIds(*database), selected);
    // Every row changes the selection, which the database announces once.
    QCOMPARE(log.names, QStringList({QStringLiteral("selectionChanged")}));
    QVERIFY(database->links().empty());
}

void tst_WorldMap::bandSelectionMatchesScan_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("count");

    QTest::newRow("seed 1, dense") << 1u << 2000 << 600;
    QTest::newRow("seed 2, wide") << 2u << 3000000 << 600;
    QTest::newRow("seed 3, negative and positive") << 3u << 50000 << 600;
    // Enough points that the grid is filled by a walk on a few threads.
    QTest::newRow("seed 4, many points") << 4u << 50000 << 20000;
}

// The columns are the seed, the largest coordinate in either direction and the number of points.
// Compilers may evaluate the two coordinate draws of one call in either order, so the graph can
// differ between them; that does no harm, as the expected ids are worked out from the points as
// stored.
void tst_WorldMap::bandSelectionMatchesScan()
{
    QFETCH(unsigned, seed);
    QFETCH(int, span);
    QFETCH(int, count);

    // A random graph, edited through the store so that the map's point grid
    // follows; then rubber bands compared with a plain scan of every point,
    // and again once the file is opened afresh (ids with gaps now) and the
    // grid filled anew.
    WorldMap map;
    const QString path = databasePath(QStringLiteral("band-%1.db3").arg(seed));
    map.setDatabasePath(path);
    GpsDatabase* database = map.database();
    QVERIFY(database);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-span, span);
    database->beginTransaction();
    for (int i = 0; i < count; ++i)
        database->addPoint(coordinate(random), coordinate(random), 0, QString());
    QVERIFY(database->commitTransaction());
    // The grid exists from here on and follows every edit.
    map.selectPointsInRect(worldRect(0, 0, 10, 10));
    std::vector<std::shared_ptr<GpsPoint>> points;
    for (const auto& entry : database->points())
        points.push_back(entry.second);
    // Of the first 200 points 67 are removed and 133 moved, then 50 are added, so 600 become 583.
    // These edits go through the store, unlike a drag in memory.
    for (int i = 0; i < 200; ++i) {
        const auto& point = points[std::size_t(i)];
        if (i % 3 == 0)
            database->removePoint(point);
        else
            QVERIFY(database->movePoint(point, coordinate(random), coordinate(random)));
    }
    for (int i = 0; i < 50; ++i)
        database->addPoint(coordinate(random), coordinate(random), 0, QString());

    for (int band = 0; band < 60; ++band) {
        // Opening the same path again replaces the store halfway through the bands, so the old
        // pointer is dead and has to be fetched anew. From here on the grid comes from a fresh
        // fill, not from followed edits.
        if (band == 30) {
            map.setDatabasePath(path);
            database = map.database();
            QVERIFY(database);
        }
        // The corners are drawn independently, so about three in four rectangles are upside down
        // in at least one direction. The scan sorts the edges itself, and the map has to treat
        // such a band the same way.
        const QRect rect(QPoint(coordinate(random), coordinate(random)),
                         QPoint(coordinate(random), coordinate(random)));
        const int left = std::min(rect.left(), rect.right());
        const int right = std::max(rect.left(), rect.right());
        const int top = std::min(rect.top(), rect.bottom());
        const int bottom = std::max(rect.top(), rect.bottom());
        std::set<int> expected;
        for (const auto& entry : database->points()) {
            const QVector3D p = entry.second->position();
            const int x = int(std::floor(double(p.x()) + 0.5));
            const int y = int(std::floor(double(p.y()) + 0.5));
            if (x >= left && x <= right && y >= top && y <= bottom)
                expected.insert(int(entry.first));
        }
        map.selectPointsInRect(rect);
        QCOMPARE(selectedIds(*database), expected);
    }
}

// The reach of 1e12 exceeds the distances in the graph, so it rules no point out, while a reach of
// 0 leaves just points at the very position asked for.
void tst_WorldMap::nearestPointMatchesWalk_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("span");
    QTest::addColumn<double>("within");

    QTest::newRow("seed 1, dense, short reach") << 1u << 200 << 15.0;
    QTest::newRow("seed 2, wide, long reach") << 2u << 3000000 << 250000.0;
    QTest::newRow("seed 3, reach beyond the graph") << 3u << 5000 << 1e12;
    QTest::newRow("seed 4, reach zero") << 4u << 100 << 0.0;
}

// The nearest point for recording, through the point grid, against a walk
// over every point in ascending id (the first at the smallest distance
// wins): on random graphs edited through the store, with points at the same
// distance at other heights and points added in a transaction still open.
void tst_WorldMap::nearestPointMatchesWalk()
{
    QFETCH(unsigned, seed);
    QFETCH(int, span);
    QFETCH(double, within);

    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("nearest-%1.db3").arg(seed)));
    GpsDatabase* database = map.database();
    QVERIFY(database);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-span, span);
    std::uniform_int_distribution<int> height(-20, 20);
    database->beginTransaction();
    for (int i = 0; i < 500; ++i)
        database->addPoint(coordinate(random), coordinate(random), height(random), QString());
    QVERIFY(database->commitTransaction());
    QVERIFY(map.pointGrid().size() > 0);
    std::vector<std::shared_ptr<GpsPoint>> points;
    for (const auto& entry : database->points())
        points.push_back(entry.second);
    for (int i = 0; i < 100; ++i) {
        const auto& point = points[std::size_t(i)];
        if (i % 3 == 0)
            database->removePoint(point);
        else
            QVERIFY(database->movePoint(point, coordinate(random), coordinate(random)));
    }

    // The plain reference: the limit includes its own value, and the strict comparison lets the
    // first of several equally near points stand. That is the lowest id as long as points() is
    // walked in ascending id.
    const auto walk = [&](const RecordingPolicy::Position& at) {
        std::optional<RecordingPolicy::NearPoint> nearest;
        double best = 0;
        for (const auto& entry : database->points()) {
            const QVector3D p = entry.second->position();
            const RecordingPolicy::Position position{double(p.x()), double(p.y()), double(p.z())};
            const double distance = RecordingPolicy::distance(at, position);
            if (distance <= within && (!nearest || distance < best)) {
                best = distance;
                nearest = RecordingPolicy::NearPoint{entry.first, position};
            }
        }
        return nearest;
    };
    const auto same = [](const std::optional<RecordingPolicy::NearPoint>& found) {
        return found ? QString::number(found->id) : QStringLiteral("-");
    };
    for (int query = 0; query < 40; ++query) {
        const RecordingPolicy::Position at{double(coordinate(random)), double(coordinate(random)),
                                           double(height(random))};
        const int x = int(at.x);
        const int y = int(at.y);
        const int z = int(at.z);
        // Every second query asks while its new points are not committed yet; the answer has to
        // include them all the same.
        const bool open = query % 2 == 1;
        if (open)
            database->beginTransaction();
        // Three points at the same distance (5, or the reach when it is
        // shorter), two of them at other heights.
        const int d = within < 5 ? int(within) : 5;
        // With a reach of 0 the offset is 0 too, and the three points coincide with the position.
        // Points from earlier queries stay, so the graph grows by three or four with each query.
        database->addPoint(x + d, y, z, QString());
        database->addPoint(x, y, z - d, QString());
        database->addPoint(x, y, z + d, QString());
        if (query % 4 == 0) {
            // Nearer than those in x and y, farther in height.
            database->addPoint(x + 1, y - 1, z + 40, QString());
        }
        QCOMPARE(same(map.nearestPoint(at, within)), same(walk(at)));
        // Halfway between whole units.
        const RecordingPolicy::Position half{at.x + 0.5, at.y - 0.5, at.z};
        // All points have whole coordinates, so with a reach of 0 nothing is found from here and
        // both sides give a dash.
        QCOMPARE(same(map.nearestPoint(half, within)), same(walk(half)));
        if (open)
            QVERIFY(database->commitTransaction());
    }
}

// Points are added in the order listed, so a lower index means a lower id. In the height row the
// first point is 3 away on the map but about 5000 in all, against 2000 for the second. In the last
// row the distances are about 0.85 and 0.57, so the second wins again.
void tst_WorldMap::nearestPointAnywhere_data()
{
    QTest::addColumn<QList<QVector3D>>("points");
    QTest::addColumn<QVector3D>("at");
    // The index into points of the one expected, -1 for none.
    QTest::addColumn<int>("expected");

    QTest::newRow("no points") << QList<QVector3D>() << QVector3D(0, 0, 0) << -1;
    QTest::newRow("the only point, far away")
        << QList<QVector3D>{{900000, -700000, 0}} << QVector3D(-20, 35, 0) << 0;
    QTest::newRow("nearer in x and y, farther in height")
        << QList<QVector3D>{{3, 0, 5000}, {2000, 0, 0}} << QVector3D(0, 0, 0) << 1;
    QTest::newRow("equally near: the lower id")
        << QList<QVector3D>{{-300000, 0, 0}, {300000, 0, 0}} << QVector3D(0, 0, 0) << 0;
    QTest::newRow("between whole units") << QList<QVector3D>{{1000, 1000, 0}, {1001, 1001, 0}}
                                         << QVector3D(1000.6f, 1000.6f, 0) << 1;
}

// The nearest point without a limit, as a path from a character starts
// from it, against a walk over every point.
void tst_WorldMap::nearestPointAnywhere()
{
    QFETCH(QList<QVector3D>, points);
    QFETCH(QVector3D, at);
    QFETCH(int, expected);

    WorldMap map;
    map.setDatabasePath(databasePath(
        QStringLiteral("anywhere-%1.db3").arg(QString::fromUtf8(QTest::currentDataTag()))));
    GpsDatabase* database = map.database();
    QVERIFY(database);
    std::vector<PointId> ids;
    for (const QVector3D& p : points) {
        const auto point = database->addPoint(int(p.x()), int(p.y()), int(p.z()), QString());
        QVERIFY(point);
        ids.push_back(point->id());
    }
    const auto found =
        map.nearestPoint(RecordingPolicy::Position{double(at.x()), double(at.y()), double(at.z())});
    QCOMPARE(found ? found->id : PointId(-1),
             expected < 0 ? PointId(-1) : ids[std::size_t(expected)]);
}

// The grids learn of a move by setPosition() through pointMovedInMemory(). Both have to follow:
// the grid of all points and the grid of named points, which holds this one because it was added
// with a name.
void tst_WorldMap::gridFollowsInMemoryMoves()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("drag.db3")));
    GpsDatabase* database = map.database();
    const auto point = database->addPoint(100, 100, 0, QStringLiteral("Mill"));
    // Besides counting, this makes the grid exist with the point at (100, 100), so the later
    // selection cannot succeed by a first fill at the new place.
    QCOMPARE(map.pointGrid().size(), std::size_t(1));

    // Dragged: memory only, no notification from the store.
    point->setPosition(QVector3D(5000, 5000, 0));
    map.pointMovedInMemory(point.get());
    map.selectPointsInRect(worldRect(4990, 4990, 5010, 5010));
    QCOMPARE(selectedIds(*database), std::set<int>{int(point->id())});
    int named = 0;
    map.namedPointGrid().forEachInRect(worldRect(4990, 4990, 5010, 5010),
                                       [&](const PointGrid::Entry&) { ++named; });
    QCOMPARE(named, 1);
}

// The first point starts selected and has to lose that when the second, id 2, is picked. The last
// rectangle is upside down and holds neither point, so the selection ends empty instead of staying
// as it was.
void tst_WorldMap::smallSelectionSelectsWhatItHolds()
{
    // Whether a press was a click or a band is decided on screen, by the
    // interaction; here even a one-unit rectangle selects what it holds.
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("small.db3")));
    GpsDatabase* database = map.database();
    database->setPointSelected(database->addPoint(10, 10, 0, QString()).get(), true);
    database->addPoint(500, 500, 0, QString());

    map.selectPointsInRect(worldRect(500, 500, 500, 500));
    QCOMPARE(selectedIds(*database), std::set<int>{2});
    map.selectPointsInRect(worldRect(401, 401, 400, 400));
    QCOMPARE(selectedIds(*database), std::set<int>{});
}

void tst_WorldMap::selectionWithoutDatabase()
{
    WorldMap map;
    SignalLog log(&map);
    map.selectPointsInRect(worldRect(0, 0, 100, 100));
    QCOMPARE(log.names, QStringList());
}

// Three selected points have three pairs. One is linked already, so linking all adds two links to
// the two there are and gives four. Both existing links touch a selected point, so removing those
// points, or their links, leaves no link.
void tst_WorldMap::bulkEdits_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<size_t>("points");
    QTest::addColumn<size_t>("links");

    // Three points selected out of four; one link between selected points
    // and one from a selected point to the unselected one.
    QTest::newRow("link all") << 0 << size_t(4) << size_t(4);
    QTest::newRow("remove selected") << 1 << size_t(1) << size_t(0);
    QTest::newRow("remove links of selected") << 2 << size_t(4) << size_t(0);
}

void tst_WorldMap::bulkEdits()
{
    QFETCH(int, edit);
    QFETCH(size_t, points);
    QFETCH(size_t, links);

    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("bulk-%1.db3").arg(edit)));
    GpsDatabase* database = map.database();
    QVERIFY(database);
    std::vector<std::shared_ptr<GpsPoint>> added;
    for (int i = 0; i < 4; ++i) {
        added.push_back(database->addPoint(i * 100, 0, 0, QString()));
        database->setPointSelected(added.back().get(), i < 3);
    }
    database->addLink(added[0].get(), added[1].get(), false);
    database->addLink(added[2].get(), added[3].get(), true);

    SignalLog log(&map);
    switch (edit) {
    case 0:
        map.linkAllSelectedObjects();
        break;
    case 1:
        map.removeSelectedObjects();
        break;
    default:
        map.removeSelectedObjectsLink();
        break;
    }
    QCOMPARE(database->points().size(), points);
    QCOMPARE(database->links().size(), links);
    QCOMPARE(log.names, QStringList({QStringLiteral("graphChanged")}));
}

// A bot script holds the write lock while a character is recorded: the first
// step waits once, steps reported meanwhile or after it are not recorded and
// not queued behind waits of their own, nothing appears that the file does
// not hold, and recording carries on with the first step after the release.
void tst_WorldMap::recordingWhileTheFileIsLocked()
{
    WorldMap map;
    const QString file = databasePath(QStringLiteral("recording-locked.db3"));
    map.setDatabasePath(file);
    GpsDatabase* database = map.database();
    // Shortens the wait for the lock to 100 ms: long enough for the 10 ms timer below to fire
    // during it, short enough for a test.
    database->setBusyTimeout(100);
    // What the interaction layer does with a recorded step.
    connect(&map, &WorldMap::pointAdded, this,
            [database](int x, int y, int z) { database->addPoint(x, y, z, QString()); });
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    // The choice goes by row, and row 0 is character 42, the one listed so far, so the info report
    // has to come first.
    map.setObjectToRecord(0);
    map.setAddPointOnFollowedObject(true);
    QSignalSpy waits(&map, &WorldMap::databaseLockWaitStarted);
    QSignalSpy ends(&map, &WorldMap::databaseLockWaitEnded);
    QSignalSpy failures(&map, &WorldMap::databaseEditFailed);

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write of its own, and holds it
    // until the ROLLBACK below.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Reports keep arriving while the first step waits.
    int duringWait = 0;
    QTimer reports;
    connect(&reports, &QTimer::timeout, this, [&] {
        // Counts just the ticks that arrive while the store waits, which can happen because events
        // are handled during the wait. Each report has a new x, so none can be passed over as a
        // repeat.
        if (database->isWaitingForLock()) {
            ++duringWait;
            map.updateGameObjectMoving(moving(42, 100 + duringWait, 0, 0));
        }
    });
    reports.start(10);
    map.updateGameObjectMoving(moving(42, 1, 0, 0));
    reports.stop();
    QCOMPARE(waits.count(), 1);
    QCOMPARE(ends.count(), 1);
    QVERIFY(duringWait > 0);
    map.updateGameObjectMoving(moving(42, 2, 0, 0));
    map.updateGameObjectMoving(moving(42, 3, 0, 0));
    QCOMPARE(waits.count(), 1);
    // The steps to x = 1, 2 and 3 fail, and so does each one reported during the wait. The count
    // stays the same after the release, when the steps to 4 and 5 are stored.
    QCOMPARE(failures.count(), 3 + duringWait);
    QVERIFY(database->points().empty());

    QCOMPARE(sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    map.updateGameObjectMoving(moving(42, 4, 0, 0));
    map.updateGameObjectMoving(moving(42, 5, 0, 0));
    QCOMPARE(failures.count(), 3 + duringWait);
    QCOMPARE(database->points().size(), size_t(2));
    QCOMPARE(database->points().begin()->second->position(), QVector3D(4, 0, 0));
    QCOMPARE(RouteFileCheck::differences(*database, file), QString());
}

// n points have n(n - 1)/2 pairs: 1225 for 50 and 1275 for 51. One pair is linked beforehand, so
// the question for 51 names 1274. In the 50 row the answer would be no and the links are made all
// the same, so the callback has no say there.
void tst_WorldMap::linkAllAsksFirst_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<qint64>("asked"); // links announced in the question, -1: not asked
    QTest::addColumn<size_t>("links");

    QTest::newRow("50 points: no question") << 50 << false << qint64(-1) << size_t(1225);
    QTest::newRow("51 points, yes") << 51 << true << qint64(1274) << size_t(1275);
    QTest::newRow("51 points, no") << 51 << false << qint64(1274) << size_t(1);
}

// Linking more than 50 points first asks, with the number of new links (one
// pair is linked already).
void tst_WorldMap::linkAllAsksFirst()
{
    QFETCH(int, selected);
    QFETCH(bool, answer);
    QFETCH(qint64, asked);
    QFETCH(size_t, links);

    WorldMap map;
    map.setDatabasePath(databasePath(
        QStringLiteral("link-all-%1.db3").arg(QString::fromLatin1(QTest::currentDataTag()))));
    GpsDatabase* database = map.database();
    for (int i = 0; i < selected; ++i)
        database->setPointSelected(database->addPoint(i, 0, 0, QString()).get(), true);
    database->addLink(database->points().at(1).get(), database->points().at(2).get(), false);
    // Keeps the value -1 if the callback is not called, which is how the first row shows that no
    // question was asked.
    qint64 question = -1;
    map.setLinkAllConfirmation([&](qint64 count) {
        question = count;
        return answer;
    });

    map.linkAllSelectedObjects();
    QCOMPARE(question, asked);
    QCOMPARE(database->links().size(), links);
}

void tst_WorldMap::bulkEditsWithoutDatabase_data()
{
    QTest::addColumn<int>("edit");
    QTest::newRow("link all") << 0;
    QTest::newRow("remove selected") << 1;
    QTest::newRow("remove links of selected") << 2;
    QTest::newRow("update elements") << 3;
}

// The three edits do nothing without a store, while updateElements(), the default branch, sends
// its signal regardless.
void tst_WorldMap::bulkEditsWithoutDatabase()
{
    QFETCH(int, edit);
    WorldMap map;
    SignalLog log(&map);
    switch (edit) {
    case 0:
        map.linkAllSelectedObjects();
        break;
    case 1:
        map.removeSelectedObjects();
        break;
    case 2:
        map.removeSelectedObjectsLink();
        break;
    default:
        map.updateElements();
        break;
    }
    QVERIFY(!map.database());
    QCOMPARE(log.names,
             edit == 3 ? QStringList({QStringLiteral("elementsUpdated")}) : QStringList());
}

// One character object is kept across reports: the pointer fetched after the first is still the
// listed one at the end. A report with an unchanged position sends nothing, while a change in
// height alone counts as a move.
void tst_WorldMap::infoReportsKeepCharacters()
{
    WorldMap map;
    qint64 now = 700000;
    // The callback refers to now, so changing the variable moves the map's time without waiting.
    // It is set ahead of the first report so that lastUpdate() can be compared exactly.
    map.setClock([&now] { return now; });
    SignalLog log(&map);

    map.updateGameObjectInfo(info(42, 0, 0, 0));
    const std::shared_ptr<CustomGameObject> player = map.playersModel()->findPlayer(42);
    QVERIFY(player);
    QCOMPARE(player->lastUpdate(), std::optional<qint64>(700000));
    QCOMPARE(map.playersModel()->players().size(), size_t(1));
    QCOMPARE(player->name(), QStringLiteral("Brannoc"));
    QCOMPARE(player->objId(), quint32(42));
    QVERIFY(!player->isSelected());
    // A new character is drawn, even at the starting position (0, 0, 0); the
    // tables hear nothing of characters.
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));
    log.names.clear();
    now += 250;

    map.updateGameObjectInfo(info(42, 10, -20, 3));
    QCOMPARE(player->position(), QVector3D(10, -20, 3));
    QCOMPARE(player->lastUpdate(), std::optional<qint64>(700250));
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));
    map.updateGameObjectInfo(info(42, 10, -20, 3));
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));
    map.updateGameObjectInfo(info(42, 10, -20, 4));
    QCOMPARE(log.names.size(), 2);

    map.updateGameObjectInfo(info(7, 5, 5, 5));
    QCOMPARE(map.playersModel()->players().size(), size_t(2));
    QCOMPARE(map.playersModel()->findPlayer(42), player);
    QCOMPARE(log.names.size(), 3);
}

// Centring on the int maximum would put the right edge 400 units past the range, so the viewport
// is pushed back with its 800 x 600 size intact. At the lower end it stops at -2147483647, one
// above the int minimum.
void tst_WorldMap::followingAtTheEndsOfTheRange_data()
{
    QTest::addColumn<QPoint>("reported");
    QTest::addColumn<QRect>("viewport");

    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    QTest::newRow("int maximum") << QPoint(max, max) << worldRect(max - 799, max - 599, max, max);
    QTest::newRow("int minimum") << QPoint(min, min)
                                 << worldRect(-max, -max, -max + 799, -max + 599);
}

void tst_WorldMap::followingAtTheEndsOfTheRange()
{
    // A character reported at the very end of the int range: the viewport
    // stays whole and in range, and the tiles wanted for it can be named.
    QFETCH(QPoint, reported);
    QFETCH(QRect, viewport);

    WorldMap map;
    map.setMapPath(m_dir.filePath(QStringLiteral("nomaps")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateGameObjectInfo(info(42, reported.x(), reported.y(), 0));
    map.setObjectToRecord(0);
    map.setFollowToObjectLocation(true);
    map.updateGameObjectInfo(info(42, reported.x(), reported.y(), 0));
    QCOMPARE(map.viewport(), viewport);
    // Only cells whose world rectangle fits in the int range are asked for.
    map.updateTiles();
    QVERIFY(!map.tiles().empty());
    for (const auto& tile : map.tiles()) {
        const QRect cell = tile->worldRect();
        // Subtracts in 64 bits so that a cell with overflowed corners shows up as a wrong width
        // instead of overflowing here. 32749 is right minus left of a cell 32750 units wide.
        QVERIFY(qint64(cell.right()) - cell.left() == 32749);
    }
}

// Character 42 is in row 1 because 7 is listed too and comes first. With an 800 x 600 viewport,
// centring on (5000, 6000) gives 5000 - 399 = 4601 and 6000 - 299 = 5701.
void tst_WorldMap::followingCentresOnEveryReport()
{
    WorldMap map;
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateGameObjectInfo(info(7, 100, 100, 0));
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    map.setObjectToRecord(1);
    map.setFollowToObjectLocation(true);

    SignalLog log(&map);
    map.updateGameObjectInfo(info(42, 5000, 6000, 10));
    QCOMPARE(map.viewport(), worldRect(4601, 5701, 5400, 6300));
    QCOMPARE(log.names,
             QStringList({QStringLiteral("viewportMoved"), QStringLiteral("charactersChanged")}));

    // The same position again: the map is centred again, nothing else changed.
    log.names.clear();
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateGameObjectInfo(info(42, 5000, 6000, 10));
    QCOMPARE(map.viewport(), worldRect(4601, 5701, 5400, 6300));
    QCOMPARE(log.names, QStringList({QStringLiteral("viewportMoved")}));

    // Another character does not move the map.
    log.names.clear();
    map.updateGameObjectInfo(info(7, 9000, 9000, 0));
    QCOMPARE(map.viewport(), worldRect(4601, 5701, 5400, 6300));
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));

    // Following off: the chosen character no longer moves the map.
    map.setFollowToObjectLocation(false);
    log.names.clear();
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    QCOMPARE(map.viewport(), worldRect(4601, 5701, 5400, 6300));
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));
}

void tst_WorldMap::followingCentresAtOrigin()
{
    WorldMap map;
    map.setViewport(worldRect(3000, 3000, 3799, 3599));
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    map.setObjectToRecord(0);
    map.setFollowToObjectLocation(true);

    SignalLog log(&map);
    map.updateGameObjectInfo(info(42, 399, 299, 0));
    QCOMPARE(map.viewport(), worldRect(0, 0, 799, 599));
    QCOMPARE(log.names,
             QStringList({QStringLiteral("viewportMoved"), QStringLiteral("charactersChanged")}));
}

// A movement becomes a point when recording is on and the report is about the chosen character.
// The report before the switch, the one for character 43 and the one after switching off therefore
// leave the count alone. No slot stores the points here; the signal is all that is checked.
void tst_WorldMap::recordingTurnsMovesIntoPoints()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("recording.db3")));
    map.updateGameObjectInfo(info(42, 1, 1, 1));
    map.updateGameObjectInfo(info(43, 2, 2, 2));
    map.setObjectToRecord(0);

    QSignalSpy points(&map, &WorldMap::pointAdded);
    map.updateGameObjectMoving(moving(42, 10, 20, 30));
    QCOMPARE(points.count(), 0);

    // Every option off: each report is a point, a repeat too.
    RecordingPolicy::Options off;
    off.skipRepeats = false;
    map.setRecordingOptions(off);
    map.setAddPointOnFollowedObject(true);
    QVERIFY(map.isAddPointOnFollowedObject());
    map.updateGameObjectMoving(moving(42, 150000, -70000, -3));
    map.updateGameObjectMoving(moving(42, 150000, -70000, -3));
    map.updateGameObjectMoving(moving(43, 9, 9, 9));
    QCOMPARE(points.count(), 2);
    QCOMPARE(points.at(0), pointArgs(150000, -70000, -3));
    QCOMPARE(points.at(1), pointArgs(150000, -70000, -3));
    // A movement report does not move the stored character.
    QCOMPARE(map.playersModel()->findPlayer(42)->position(), QVector3D(1, 1, 1));

    map.setAddPointOnFollowedObject(false);
    map.updateGameObjectMoving(moving(42, 11, 11, 11));
    QCOMPARE(points.count(), 2);
}

// Both ways to make a point, a recorded movement and the direct command, stay silent without a
// store, even with a character chosen and recording on.
void tst_WorldMap::recordingNeedsDatabase()
{
    WorldMap map;
    map.updateGameObjectInfo(info(42, 1, 1, 1));
    map.setObjectToRecord(0);
    map.setAddPointOnFollowedObject(true);

    SignalLog log(&map);
    map.updateGameObjectMoving(moving(42, 10, 20, 30));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(log.names, QStringList());
}

// The direct command uses the stored position of the chosen character and does not depend on the
// recording switch, so it gives the same point before and after that is turned on.
void tst_WorldMap::addPointAtCharacter()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("addpoint.db3")));
    map.updateGameObjectInfo(info(42, 100, -100, 7));
    QSignalSpy points(&map, &WorldMap::pointAdded);

    // Nothing chosen yet.
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 0);

    map.setObjectToRecord(0);
    map.addSimplePointOnSelectedObject();
    map.setAddPointOnFollowedObject(true);
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 2);
    QCOMPARE(points.at(0), pointArgs(100, -100, 7));
    QCOMPARE(points.at(1), pointArgs(100, -100, 7));

    // x and y rounded with halves upward, z truncated toward zero.
    map.playersModel()->findPlayer(42)->setPosition(QVector3D(9.5f, -9.5f, -7.9f));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.at(2), pointArgs(10, -9, -7));
    map.playersModel()->findPlayer(42)->setPosition(QVector3D(-0.6f, 2.49f, 7.9f));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.at(3), pointArgs(-1, 2, 7));

    // A row outside the list chooses nobody.
    map.setObjectToRecord(5);
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 4);
}

void tst_WorldMap::addPointRounding_data()
{
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<PointArgs>("point");

    const int maxInt = std::numeric_limits<int>::max();
    const int minInt = std::numeric_limits<int>::min();
    QTest::newRow("halves upward, z toward zero")
        << QVector3D(9.5f, -9.5f, -7.9f) << pointArgs(10, -9, -7);
    QTest::newRow("below a half") << QVector3D(-0.6f, 2.49f, 7.9f) << pointArgs(-1, 2, 7);
    // A report of the int limits is held as floats, the upper one as 2^31.
    QTest::newRow("reported at the int limits")
        << QVector3D(float(maxInt), float(minInt), float(maxInt))
        << pointArgs(maxInt, minInt, maxInt);
    QTest::newRow("beyond the int range")
        << QVector3D(1e10f, -1e10f, 1e10f) << pointArgs(maxInt, minInt, maxInt);
}

// The rows share one file without disturbing each other, because pointAdded is just spied on and
// no point is stored. The position is put on the character directly, since reports carry whole
// numbers.
void tst_WorldMap::addPointRounding()
{
    QFETCH(QVector3D, position);
    QFETCH(PointArgs, point);

    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("rounding.db3")));
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    map.setObjectToRecord(0);
    map.playersModel()->findPlayer(42)->setPosition(position);
    QSignalSpy points(&map, &WorldMap::pointAdded);
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 1);
    QCOMPARE(points.at(0), point);
}

// Within one batch the characters take their latest report, the map is
// centred once, and every movement of the chosen character still becomes a
// point, in the order reported.
void tst_WorldMap::batchKeepsEveryMovementInOrder()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("batch.db3")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    map.setObjectToRecord(0);
    map.setFollowToObjectLocation(true);
    map.setAddPointOnFollowedObject(true);

    // Character 42 is placed three times, and the last position, (1000, 1000, 3), counts. The
    // movement (1, 2, 3) comes twice with another in between, so it is recorded both times under
    // the default options.
    ZelvarReportBatch batch;
    batch.infos = {info(42, 10, 10, 1), info(43, 5, 5, 5), info(42, 20, 20, 2),
                   info(42, 1000, 1000, 3)};
    batch.movings = {moving(42, 1, 2, 3), moving(43, 9, 9, 9), moving(42, 4, 5, 6),
                     moving(42, 1, 2, 3)};
    SignalLog log(&map);
    QSignalSpy points(&map, &WorldMap::pointAdded);
    map.applyReports(batch);

    QCOMPARE(map.playersModel()->findPlayer(42)->position(), QVector3D(1000, 1000, 3));
    QCOMPARE(map.playersModel()->rowCount(), 2);
    QCOMPARE(map.viewport(), worldRect(601, 701, 1400, 1300));
    QCOMPARE(points.count(), 3);
    QCOMPARE(points.at(0), pointArgs(1, 2, 3));
    QCOMPARE(points.at(1), pointArgs(4, 5, 6));
    QCOMPARE(points.at(2), pointArgs(1, 2, 3));
    // The infos take effect before the movements: one viewportMoved and one charactersChanged for
    // all of them, then one pointAdded for each recorded movement.
    QCOMPARE(log.names,
             QStringList({QStringLiteral("viewportMoved"), QStringLiteral("charactersChanged"),
                          QStringLiteral("pointAdded"), QStringLiteral("pointAdded"),
                          QStringLiteral("pointAdded")}));
}

// New characters of a batch are listed with one insertion; a renamed one is
// announced as changed.
void tst_WorldMap::batchListsAndRenamesTogether()
{
    // Character 500 is listed first so that the batch has an existing row to rename. Each of the
    // 300 new ones is reported twice, at (1, 1, 1) and then (2, 2, 2), yet takes one row.
    WorldMap map;
    map.updateGameObjectInfo(info(500, 0, 0, 0));
    QSignalSpy inserted(map.playersModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(map.playersModel(), &QAbstractItemModel::dataChanged);

    ZelvarReportBatch batch;
    for (quint32 objId = 1; objId <= 300; ++objId) {
        batch.infos.push_back(info(objId, 1, 1, 1));
        batch.infos.push_back(info(objId, 2, 2, 2));
    }
    ZelvarObjectInfo renamed = info(500, 0, 0, 0);
    renamed.name = QStringLiteral("Ysolde");
    batch.infos.push_back(renamed);
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    map.applyReports(batch);
    qInstallMessageHandler(previous);

    QCOMPARE(map.playersModel()->rowCount(), 301);
    QCOMPARE(inserted.count(), 1);
    // The ids 1 to 300 take rows 0 to 299, and 500 slides from row 0 to row 300. Qt sends parent,
    // first and last for an insertion, and top-left and bottom-right index for a change.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 299);
    QCOMPARE(map.playersModel()->findPlayer(7)->position(), QVector3D(2, 2, 2));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 300);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 300);
    QCOMPARE(map.playersModel()->data(map.playersModel()->index(300)).toString(),
             QStringLiteral("Ysolde"));
}

// recordedObjId() is an optional so that no choice and the choice of objId 0 stay apart; a plain 0
// for nobody would make the reports of character 0 match. The same movement is tried before a
// choice, with one, and after a choice outside the list.
void tst_WorldMap::noCharacterChosen()
{
    WorldMap map;
    map.setDatabasePath(databasePath(QStringLiteral("nobody.db3")));
    map.setViewport(worldRect(0, 0, 799, 599));
    map.setFollowToObjectLocation(true);
    map.setAddPointOnFollowedObject(true);

    // With no character chosen, no report is followed or recorded, not even
    // one for objId 0.
    SignalLog log(&map);
    map.updateGameObjectInfo(info(0, 1000, 1000, 0));
    QCOMPARE(map.viewport(), worldRect(0, 0, 799, 599));
    QCOMPARE(log.names, QStringList({QStringLiteral("charactersChanged")}));
    QSignalSpy points(&map, &WorldMap::pointAdded);
    map.updateGameObjectMoving(moving(0, 4, 5, 6));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 0);

    // Choosing the character whose objId is 0 is a choice like any other.
    map.setObjectToRecord(0);
    QCOMPARE(map.recordedObjId(), std::optional<quint32>(0));
    map.updateGameObjectMoving(moving(0, 4, 5, 6));
    QCOMPARE(points.count(), 1);
    QCOMPARE(points.at(0), pointArgs(4, 5, 6));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 2);

    // A row outside the list chooses nobody.
    map.setObjectToRecord(1);
    QVERIFY(!map.recordedObjId());
    map.updateGameObjectMoving(moving(0, 4, 5, 6));
    map.addSimplePointOnSelectedObject();
    QCOMPARE(points.count(), 2);
}

// Following and choosing send none of the logged signals, while the recording switch sends one
// each time it changes, on or off.
void tst_WorldMap::switchSignals()
{
    WorldMap map;
    SignalLog log(&map);
    map.setFollowToObjectLocation(true);
    map.setFollowToObjectLocation(false);
    map.setObjectToRecord(0);
    QCOMPARE(log.names, QStringList());

    map.setAddPointOnFollowedObject(true);
    QCOMPARE(log.names, QStringList({QStringLiteral("viewportMoved")}));
    QVERIFY(map.isAddPointOnFollowedObject());
    map.setAddPointOnFollowedObject(false);
    QCOMPARE(log.names.size(), 2);
    QVERIFY(!map.isAddPointOnFollowedObject());
}

// Ages come from the clock the test sets; the coarse timer only decides
// when they are looked at.
void tst_WorldMap::silentCharacterGreyedAndDisconnectedRemoved()
{
    // Two separate clocks are at work: a character without reports turns stale, which changes its
    // look, and one whose connection closed is removed after a set time. Staleness alone does not
    // take a character off the list.
    WorldMap map;
    qint64 now = 1000;
    map.setClock([&now] { return now; });
    PlayersModel* players = map.playersModel();
    map.updateGameObjectInfo(info(42, 5, 5, 0));
    map.updateGameObjectInfo(info(43, 6, 6, 0));
    const QModelIndex row = players->index(0);
    const QVariant colour = players->data(row, Qt::DecorationRole);
    QSignalSpy rows(players, &PlayersModel::dataChanged);

    now += WorldMap::StaleAfterMs - 1;
    map.updateGameObjectInfo(info(43, 6, 6, 0));
    map.checkCharacterAges();
    QVERIFY(!players->findPlayer(42)->isStale());
    QVERIFY(!players->data(row, Qt::ForegroundRole).isValid());
    // The limit itself counts: one millisecond short of StaleAfterMs character 42 is fresh,
    // exactly at it stale. Character 43 reported a millisecond ago, so one row changes.
    now += 1;
    SignalLog log(&map);
    map.checkCharacterAges();
    QVERIFY(players->findPlayer(42)->isStale());
    QVERIFY(!players->findPlayer(43)->isStale());
    QCOMPARE(rows.count(), 1);
    QCOMPARE(players->data(row, Qt::ForegroundRole), QVariant(QColor(Qt::gray)));
    QVERIFY(players->data(row, Qt::DecorationRole) != colour);
    // Drawn anew at each look, for the time since the last report.
    QCOMPARE(log.names, QStringList{QStringLiteral("charactersChanged")});

    // Its connection closes: marked in the list, kept for a minute.
    map.markDisconnected({42, 7777});
    QVERIFY(players->findPlayer(42)->disconnectedAt());
    QCOMPARE(players->data(row, Qt::DisplayRole).toString(), QStringLiteral("Brannoc (отключён)"));
    now += WorldMap::RemoveDisconnectedAfterMs - 1;
    map.checkCharacterAges();
    QCOMPARE(players->rowCount(), 2);
    // Here too the limit itself counts. Character 43 has been silent about as long, but its
    // connection was not closed, so it stays.
    now += 1;
    map.checkCharacterAges();
    QCOMPARE(players->rowCount(), 1);
    QCOMPARE(players->objIdAt(0), 43u);

    // The chosen character stays listed, marked, however long it has been
    // disconnected.
    map.updateGameObjectInfo(info(44, 1, 1, 0));
    // Row 1 is character 44, after 43. Being the chosen one keeps it listed for ten times the
    // limit; choosing row 0 instead takes that protection away, and the next look removes it.
    map.setObjectToRecord(1);
    QCOMPARE(map.recordedObjId(), std::optional<quint32>(44u));
    map.markDisconnected({44});
    now += WorldMap::RemoveDisconnectedAfterMs * 10;
    map.checkCharacterAges();
    QCOMPARE(players->rowCount(), 2);
    QVERIFY(players->findPlayer(44));
    map.setObjectToRecord(0);
    map.checkCharacterAges();
    QCOMPARE(players->rowCount(), 1);
    QVERIFY(!players->findPlayer(44));

    // Reporting again brings it back, in the same colour.
    map.updateGameObjectInfo(info(42, 5, 5, 0));
    QCOMPARE(players->rowCount(), 2);
    QCOMPARE(players->data(players->index(0), Qt::DecorationRole), colour);
    QCOMPARE(players->data(players->index(0), Qt::DisplayRole).toString(),
             QStringLiteral("Brannoc"));
}

void tst_WorldMap::removeAtOnceAndComeBack()
{
    WorldMap map;
    qint64 now = 0;
    map.setClock([&now] { return now; });
    PlayersModel* players = map.playersModel();
    map.updateGameObjectInfo(info(42, 5, 5, 0));
    map.markDisconnected({42});
    // A report while disconnected revives it: no removal a minute later.
    now += 1000;
    map.updateGameObjectInfo(info(42, 6, 6, 0));
    QVERIFY(!players->findPlayer(42)->disconnectedAt());
    QCOMPARE(players->data(players->index(0), Qt::DisplayRole).toString(),
             QStringLiteral("Brannoc"));
    // Counted from the disconnection enough time has passed for a removal. The character is still
    // listed, though stale, because the report in between cleared the mark.
    now += WorldMap::RemoveDisconnectedAfterMs;
    map.checkCharacterAges();
    QCOMPARE(players->rowCount(), 1);
    QVERIFY(players->findPlayer(42)->isStale());

    SignalLog log(&map);
    map.removeCharacter(42);
    QCOMPARE(players->rowCount(), 0);
    QCOMPARE(log.names, QStringList{QStringLiteral("charactersChanged")});
    map.removeCharacter(42);
    QCOMPARE(log.names.size(), 1);
}

void tst_WorldMap::trailKeepsTheLastMinuteOrReports()
{
    WorldMap map;
    qint64 now = 0;
    map.setClock([&now] { return now; });
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    const auto player = map.playersModel()->findPlayer(42);
    // With the first report at step 0 there are TrailMaxPoints + 50 reports, 10 ms apart. The
    // trail keeps the latest TrailMaxPoints, so steps 0 to 49 are dropped and the oldest left is
    // step 50.
    for (int step = 1; step < CustomGameObject::TrailMaxPoints + 50; ++step) {
        now += 10;
        map.updateGameObjectInfo(info(42, step, 0, 0));
    }
    QCOMPARE(int(player->trail().size()), CustomGameObject::TrailMaxPoints);
    QCOMPARE(player->trail().front().position.x(), 50.0f);
    QCOMPARE(player->trail().back().position.x(), float(CustomGameObject::TrailMaxPoints + 49));

    // Older than a minute: gone at the next look, the latest report last.
    now += CustomGameObject::TrailMaxAgeMs - 100;
    map.checkCharacterAges();
    // An entry exactly TrailMaxAgeMs old is kept. With 100 ms left for the last report, it and the
    // ten before it qualify, 11 in all; 100 ms later just the last does, and one more millisecond
    // empties the trail.
    QCOMPARE(int(player->trail().size()), 11);
    now += 100;
    map.checkCharacterAges();
    QCOMPARE(int(player->trail().size()), 1);
    now += 1;
    map.checkCharacterAges();
    QVERIFY(player->trail().empty());
}

// A pause exists while following is on, is announced when it begins or ends but not when asked for
// twice, and ends by resuming or by switching following off. Reports still update the character
// meanwhile, so resuming centres on (3000, 3000): 3000 - 399 = 2601 and 3000 - 299 = 2701.
void tst_WorldMap::panOrZoomPausesFollowing()
{
    WorldMap map;
    map.setViewport(worldRect(0, 0, 799, 599));
    map.updateGameObjectInfo(info(42, 1000, 1000, 0));
    map.setObjectToRecord(0);
    QSignalSpy paused(&map, &WorldMap::followPausedChanged);

    // Not following: nothing to pause or resume.
    map.pauseFollowing();
    map.resumeFollowing();
    QCOMPARE(paused.count(), 0);

    map.setFollowToObjectLocation(true);
    map.pauseFollowing();
    map.pauseFollowing();
    QCOMPARE(paused.count(), 1);
    QCOMPARE(paused.at(0).at(0).toBool(), true);
    QVERIFY(map.isFollowPaused());
    map.updateGameObjectInfo(info(42, 3000, 3000, 0));
    QCOMPARE(map.viewport(), worldRect(0, 0, 799, 599));

    // Resuming centres at once on where the character is now.
    map.resumeFollowing();
    QCOMPARE(paused.count(), 2);
    QCOMPARE(paused.at(1).at(0).toBool(), false);
    QCOMPARE(map.viewport(), worldRect(2601, 2701, 3400, 3300));
    map.updateGameObjectInfo(info(42, 4000, 4000, 0));
    QCOMPARE(map.viewport(), worldRect(3601, 3701, 4400, 4300));

    // Switching following off ends a pause too.
    map.pauseFollowing();
    map.setFollowToObjectLocation(false);
    QCOMPARE(paused.count(), 4);
    QVERIFY(!map.isFollowPaused());
}

// Runs with a QCoreApplication, without a window system, which is enough for the event loop behind
// tile results and timers. It can stand ahead of the remaining definitions because it needs just
// the class declaration.
QTEST_GUILESS_MAIN(tst_WorldMap)

// Another program changes the open file: the timer reads it in, the view,
// level, selection, history and recording stay.
void tst_WorldMap::outsideChangesFollowedKeepingTheView()
{
    const QString file = databasePath(QStringLiteral("shared-view.db3"));
    QString error;
    QVERIFY2(RouteFixture::create(
                 file,
                 {QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (0, 0, 0, 'a')"),
                  QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (10, 0, 0, 'b')"),
                  QStringLiteral("INSERT INTO link (start_point_id, end_point_id) VALUES (1, 2)")},
                 &error),
             qPrintable(error));
    WorldMap map;
    map.setDatabasePath(file);
    GpsDatabase* database = map.database();
    connect(&map, &WorldMap::pointAdded, this,
            [database](int x, int y, int z) { database->addPoint(x, y, z, QString()); });
    map.setMapLevel(3);
    map.setViewport(QRect(-500, -400, 1000, 800));
    map.updateGameObjectInfo(info(42, 0, 0, 0));
    map.setObjectToRecord(0);
    map.setAddPointOnFollowedObject(true);
    // The rename leaves a step in the history. The count taken below has to be the same after the
    // reload, so an outside change adds nothing to the undo stack.
    QVERIFY(database->renamePoint(database->points().at(1), QStringLiteral("mine")));
    database->setPointSelected(database->points().at(1).get(), true);
    const int steps = map.history()->stack()->count();
    QSignalSpy notices(&map, &WorldMap::databaseNotice);
    QSignalSpy replaced(&map, &WorldMap::databaseReplaced);

    // The short interval lets the timer notice the outside write during QTRY_COMPARE, which keeps
    // the event loop running.
    map.setOutsideChangeInterval(10);
    QVERIFY2(RouteFixture::write(
                 file,
                 {QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (1, 1, 0, 'c')"),
                  QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (2, 2, 0, 'd')"),
                  QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (3, 3, 0, 'e')"),
                  QStringLiteral("DELETE FROM link WHERE id = 1"),
                  QStringLiteral("DELETE FROM point WHERE id = 2")},
                 &error),
             qPrintable(error));
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(),
             QStringLiteral("Перечитано: файл изменён другой программой: добавлено точек: 3, "
                            "удалено: 1, удалено связей: 1"));
    // Same object and no databaseReplaced: the changes go into the open store, so the pointer held
    // here and in the connected lambda stays valid.
    QCOMPARE(map.database(), database);
    QCOMPARE(replaced.count(), 0);
    QCOMPARE(RouteFileCheck::differences(*database, file), QString());
    QCOMPARE(map.mapLevel(), qint16(3));
    QCOMPARE(map.viewport(), QRect(-500, -400, 1000, 800));
    QVERIFY(database->points().at(1)->isSelected());
    QCOMPARE(map.history()->stack()->count(), steps);
    QVERIFY(map.isAddPointOnFollowedObject());
    QCOMPARE(map.recordedObjId(), std::optional<quint32>(42));

    // Recording goes on into the file as it is now.
    map.updateGameObjectMoving(ZelvarObjectMovingInfo{42, 50, 60, 0});
    // Two points at the start, three added and one deleted outside, and one recorded now make
    // five.
    QCOMPARE(database->points().size(), size_t(5));
    QCOMPARE(RouteFileCheck::differences(*database, file), QString());
    // The editor's own writes are never read back in.
    QTest::qWait(50);
    // The wait spans several turns of the 10 ms timer; a second notice would mean that the map
    // took its own write for an outside change.
    QCOMPARE(notices.count(), 1);
}

// The callback tells the map whether an interaction is under way. While it says so,
// checkOutsideChanges() leaves the graph alone, and the change is not lost: the next check
// afterwards reads it in. The check is called directly, so the test needs no timer.
void tst_WorldMap::reloadWaitsForTheInteraction()
{
    const QString file = databasePath(QStringLiteral("shared-busy.db3"));
    WorldMap map;
    map.setDatabasePath(file);
    bool busy = true;
    map.setInteractionBusy([&busy] { return busy; });
    QString error;
    QVERIFY2(RouteFixture::write(
                 file, {QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (1, 1, 0, 'c')")},
                 &error),
             qPrintable(error));
    map.checkOutsideChanges();
    QVERIFY(map.database()->points().empty());
    busy = false;
    map.checkOutsideChanges();
    QCOMPARE(map.database()->points().size(), size_t(1));
}

// Counts of zero are left out, and the word for points stands with the first of the point counts:
// 3 points added, 1 removed. The Russian rows cover its three plural forms: one for 1 and 21, one
// for 3 and one for 5.
void tst_WorldMap::reloadNotices_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("linksAdded");
    QTest::addColumn<int>("hiddenRows");
    QTest::addColumn<QString>("notice");
    QTest::newRow("en") << "en" << 3 << 1 << 0 << 0 << 0
                        << QStringLiteral(
                               "Reloaded: changed by another program: 3 points added, 1 removed");
    QTest::newRow("en, one of each")
        << "en" << 0 << 1 << 1 << 1 << 0
        << QStringLiteral(
               "Reloaded: changed by another program: 1 point removed, 1 moved, 1 link added");
    QTest::newRow("ru") << "ru" << 3 << 1 << 0 << 0 << 0
                        << QStringLiteral(
                               "Перечитано: файл изменён другой программой: добавлены 3 точки, "
                               "удалена 1");
    QTest::newRow("ru, many")
        << "ru" << 0 << 0 << 5 << 21 << 0
        << QStringLiteral("Перечитано: файл изменён другой программой: перемещено 5 точек, "
                          "добавлена 21 связь");
    QTest::newRow("en, a row not shown")
        << "en" << 0 << 0 << 0 << 0 << 1
        << QStringLiteral("Reloaded: changed by another program: 1 link row not shown on the "
                          "map changed");
    QTest::newRow("ru, rows not shown beside a link")
        << "ru" << 0 << 0 << 0 << 1 << 3
        << QStringLiteral("Перечитано: файл изменён другой программой: добавлена 1 связь, "
                          "изменены 3 строки связей, не видные на карте");
}

void tst_WorldMap::reloadNotices()
{
    QFETCH(QString, language);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, linksAdded);
    QFETCH(int, hiddenRows);
    QFETCH(QString, notice);
    // Makes count consecutive ids. The starts 100, 200 and 300 keep the added, moved and removed
    // points apart, so no point is in two lists; the expected text depends on how many there are.
    const auto ids = [](int count, qint64 from) {
        std::vector<qint64> list;
        for (int i = 0; i < count; ++i)
            list.push_back(from + i);
        return list;
    };
    GraphChange change = GraphChange::difference(ids(added, 100), ids(moved, 200), {},
                                                 ids(removed, 300), ids(linksAdded, 1), {});
    change.changeHiddenRows(hiddenRows);
    // The language has to be installed before the text is made. describeReload() is static, so no
    // map is needed.
    Translations translations;
    translations.install(language);
    QCOMPARE(WorldMap::describeReload(change), notice);
}

// Deleting the file has to be told apart from a mere change: databaseFileLost is sent once and
// carries the path. The last check makes sure that looking for the file did not leave a new one in
// its place.
void tst_WorldMap::lostFileIsReported()
{
    const QString file = databasePath(QStringLiteral("shared-lost.db3"));
    WorldMap map;
    map.setDatabasePath(file);
    QSignalSpy lost(&map, &WorldMap::databaseFileLost);
    QVERIFY(QFile::remove(file));
    map.checkOutsideChanges();
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toString(), file);
    QCOMPARE(lost.at(0).at(1).toBool(), false);
    // Told once; the lost store is no longer looked at.
    map.checkOutsideChanges();
    QCOMPARE(lost.count(), 1);
    QVERIFY(!QFile::exists(file));
}

#include "tst_worldmap.moc"
