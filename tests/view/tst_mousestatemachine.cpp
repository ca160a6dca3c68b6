/*
 * Drives MouseStateMachine with hand-made mouse and key events on a WorldMap whose route lies in a
 * temporary SQLite file. Tests call the machine's slots directly, then compare three things: the
 * signals it or the map emitted, the points and links in memory, and what a second connection
 * reads from the file. init() builds a fresh directory, map and machine before a test row and
 * cleanup() takes them down in reverse. The press, release and move helpers share m_buttons, so a
 * gesture has to go through them in the order a real mouse would produce.
 */
#include "view/mousestatemachine.h"

#include "database/gpsdatabase.h"
#include "support/testenvironment.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>

namespace {

// Stands for the machine's three separate link options as one choice; setLinkMode() turns it into
// flags, with None leaving all three off.
enum class LinkMode { None, TwoWay, OneWay, Remove };

} // namespace

// QFETCH and addColumn carry values in QVariant-like storage, so both types must be known to the
// meta-type system. The macro specialises a template and has to stand at global scope, which is
// why the anonymous namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(LinkMode)
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// A link as text: "1-2" two-way, "1>2" one-way from 1 to 2.
QString linkText(int start, int end, bool oneWay)
{
    // The start point comes first for two-way links too, so "1-2" and "2-1" are different texts.
    // Expected lists must therefore name the end from which the link was made: clicking 1 with 2
    // selected gives "2-1".
    return QString::number(start) + (oneWay ? QLatin1Char('>') : QLatin1Char('-'))
           + QString::number(end);
}

// Keeps the order given. A test that compares the result directly with memoryLinks() or
// fileLinks() must list its links in sorted order or pass the list through sorted() first.
QStringList linkList(std::initializer_list<const char*> links)
{
    QStringList list;
    for (const char* link : links) {
        list << QString::fromLatin1(link);
    }
    return list;
}

// Takes a copy, so the caller's list stays as it was. The order is that of text, in which "10-1"
// comes before "2-1"; that is enough here, since both sides of a comparison are sorted the same
// way and the SELECT on the link table asks for no order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Reads the route file on a connection of the test's own.
class FileReader
{
public:
    // The connection name is fixed, so only one reader may live at a time: adding a connection
    // under a name in use replaces the earlier one. The helpers below therefore keep their reader
    // local, and tests that make one themselves must not call those helpers while it lives.
    explicit FileReader(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        db.setDatabaseName(path);
        db.open();
    }
    // A connection should be removed only when no query or QSqlDatabase handle uses it any more.
    // That holds here because the constructor's handle and the query in rows() are locals that are
    // gone by then.
    ~FileReader() { QSqlDatabase::removeDatabase(connectionName()); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Runs one statement and copies its whole result, so nothing stays open on the file
    // afterwards. A failing statement gives an empty list, the same as a query without matches.
    // Statements that return no rows, such as CREATE TRIGGER, can be run through it as well.
    QList<QVariantList> rows(const QString& sql) const
    {
        QList<QVariantList> result;
        // With false the lookup only fetches the connection and does not try to open it; the
        // constructor has already done so.
        QSqlQuery query(QSqlDatabase::database(connectionName(), false));
        if (!query.exec(sql)) {
            return result;
        }
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column) {
                row << query.value(column);
            }
            result << row;
        }
        return result;
    }

private:
    static QString connectionName() { return QStringLiteral("tst_mousestatemachine_reader"); }
};

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around every
// test function and, for data-driven ones, around every row. A slot named like a test with "_data"
// appended is not a test but fills that test's table. One object serves the whole run, so whatever
// a test leaves in a member is seen by the next unless init() or cleanup() resets it.
class tst_MouseStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eventsTakeEffectBeforeTheSlotReturns();
    void mapDrag_data();
    void mapDrag();
    void mapDragKeepsTheWorldPointUnderTheCursor_data();
    void mapDragKeepsTheWorldPointUnderTheCursor();
    void clickOrBandInScreenPixels_data();
    void clickOrBandInScreenPixels();
    void pointClickOrMoveInScreenPixels_data();
    void pointClickOrMoveInScreenPixels();
    void databaseSwitchDropsTheHeldPoint();
    void dragWithoutItsRelease_data();
    void dragWithoutItsRelease();
    void dragKeepsForeignOverrideCursor();
    void pick_data();
    void pick();
    void pickAndHeightMatchScan_data();
    void pickAndHeightMatchScan();
    void clickOrMove_data();
    void clickOrMove();
    void singleMoveDrag();
    void refusedMoveGoesBack();
    void ctrlAtRelease_data();
    void ctrlAtRelease();
    void linkEditing_data();
    void linkEditing();
    void clicksInLinkModeBuildChain();
    void rubberBand_data();
    void rubberBand();
    void doubleClick_data();
    void doubleClick();
    void doubleClicksBuildLinkedChain_data();
    void doubleClicksBuildLinkedChain();
    void keys_data();
    void keys();
    void deleteKeyAnnouncesRemovedLinks();
    void changesAreAnnounced_data();
    void changesAreAnnounced();
    void withoutDatabase();

private:
    // Asks the map anew on every call, because setDatabasePath() changes the answer: after an
    // empty path it is null, and after another path it holds that file's points. Don't keep the
    // pointer across such a switch.
    GpsDatabase* database() const { return m_map->database(); }
    void setView(const QPoint& topLeft, double multiplier);
    std::shared_ptr<GpsPoint> addPoint(const QVector3D& position);
    void addLinks(const QStringList& links);
    void select(const QList<int>& ids);
    void setLinkMode(LinkMode mode);

    void press(Qt::MouseButton button, const QPoint& pos, Qt::KeyboardModifiers modifiers = {});
    void release(Qt::MouseButton button, const QPoint& pos, Qt::KeyboardModifiers modifiers = {});
    void move(const QPoint& pos);
    // A real mouse sends many moves: each drag ends with a move that does not
    // change the position.
    void dragTo(const QPoint& pos);
    void doubleClick(const QPoint& pos);
    void key(int key);

    QList<int> selectedIds() const;
    QStringList memoryLinks() const;
    QStringList fileLinks() const;
    QVector3D filePosition(int id) const;
    int filePointCount() const;

    // The order of these members matters: they are destroyed from the last to the first, so the
    // machine goes before the map it points to, and the map before the directory with its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The file that fileLinks(), filePosition() and filePointCount() read. A test that switches
    // the map to another file has to change this too.
    QString m_path;
    std::unique_ptr<WorldMap> m_map;
    std::unique_ptr<MouseStateMachine> m_machine;
    // The buttons held at the moment, as a real event would report them. press() adds to it,
    // release() takes away, and move() sends it along.
    Qt::MouseButtons m_buttons;
};

void tst_MouseStateMachine::initTestCase()
{
    TestEnvironment::prepare();
}

// A failed check in here keeps the test function from running, so the tests may take an open
// database and a started machine for granted.
void tst_MouseStateMachine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("route.db3"));
    m_map = std::make_unique<WorldMap>();
    m_map->setDatabasePath(m_path);
    QVERIFY(database());
    QVERIFY(database()->isOpen());
    // Corner (0, 0) and multiplier 1 make screen and world coordinates equal. Tests that never
    // call setView() rely on it when they press at the same numbers at which they added a point.
    setView(QPoint(0, 0), 1.0);

    m_machine = std::make_unique<MouseStateMachine>(m_map.get());
    // The machine starts from the event loop; entering idle clears the band.
    QSignalSpy started(m_machine.get(), &MouseStateMachine::selectionChanged);
    // Spins the event loop until the machine has entered idle. Without this wait the first press
    // could arrive before the machine runs, and the band signal of the start could be counted by a
    // test's own spy.
    QTRY_COMPARE(started.count(), 1);
}

void tst_MouseStateMachine::cleanup()
{
    // A test that failed halfway, or that never releases its button, leaves the button recorded
    // here; the next test's moves would then look like drags.
    m_buttons = Qt::NoButton;
    // The machine was given a plain pointer to the map, so it goes first. The map goes before the
    // directory so that the database is let go before its file is deleted.
    m_machine.reset();
    m_map.reset();
    m_dir.reset();
    // Override cursors form a stack that belongs to the application and not to the machine. It is
    // emptied to the bottom, because a test may set one of its own or stop in the middle of a map
    // drag.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

// Shows a viewport of 800 by 600 pixels. The corners of a QRect are inclusive, so (0, 0) to (799,
// 599) is 800 wide and 600 high.
void tst_MouseStateMachine::setView(const QPoint& topLeft, double multiplier)
{
    // By its corners: a size would be added to the corner as an int.
    m_map->setViewport(QRect(topLeft, topLeft + QPoint(799, 599)));
    m_map->setMapMultiplier(multiplier);
}

// Adds a point to the file with whole numbers and then gives the one in memory the exact position.
// A z of 5.7 is stored as 5 and -3.9 as -3, while memory keeps the fraction. In a fresh file the
// ids run from 1 in the order of the calls, which the tests use when they speak of point 1 or 2.
std::shared_ptr<GpsPoint> tst_MouseStateMachine::addPoint(const QVector3D& position)
{
    auto point = database()->addPoint(qRound(position.x()), qRound(position.y()),
                                      static_cast<int>(position.z()), QStringLiteral("p"));
    // Memory may hold fractions the file does not; the map's point grid
    // follows such a move as it follows a drag.
    point->setPosition(position);
    m_map->pointMovedInMemory(point.get());
    return point;
}

// Reads the notation of linkText() back: "3>1" becomes a one-way link with start 3 and end 1. The
// points must have been added before, as they are looked up by id.
void tst_MouseStateMachine::addLinks(const QStringList& links)
{
    for (const QString& link : links) {
        const bool oneWay = link.contains(QLatin1Char('>'));
        const QStringList ids = link.split(oneWay ? QLatin1Char('>') : QLatin1Char('-'));
        database()->addLink(database()->points().at(ids.at(0).toInt()).get(),
                            database()->points().at(ids.at(1).toInt()).get(), oneWay);
    }
}

// Sets the flag on every point, also to false, so the given ids replace the earlier selection
// instead of adding to it.
void tst_MouseStateMachine::select(const QList<int>& ids)
{
    for (const auto& entry : database()->points()) {
        database()->setPointSelected(entry.second.get(), ids.contains(entry.first));
    }
}

// Writes all three options on every call, so a mode set before is switched off and at most one is
// on.
void tst_MouseStateMachine::setLinkMode(LinkMode mode)
{
    m_machine->setAddLinkOption(mode == LinkMode::TwoWay);
    m_machine->setAddUnidirectionalLinkOption(mode == LinkMode::OneWay);
    m_machine->setRemoveLinkOption(mode == LinkMode::Remove);
}

void tst_MouseStateMachine::press(Qt::MouseButton button, const QPoint& pos,
                                  Qt::KeyboardModifiers modifiers)
{
    // The button is added before the event is built, because in Qt buttons() of a press already
    // contains the button that caused it.
    m_buttons |= button;
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pos), button, m_buttons, modifiers);
    m_machine->mousePress(&event);
}

void tst_MouseStateMachine::release(Qt::MouseButton button, const QPoint& pos,
                                    Qt::KeyboardModifiers modifiers)
{
    // Removed before the event is built: buttons() of a release no longer contains the released
    // button. Other buttons still held stay in the event.
    m_buttons &= ~Qt::MouseButtons(button);
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(pos), button, m_buttons, modifiers);
    m_machine->mouseRelease(&event);
}

void tst_MouseStateMachine::move(const QPoint& pos)
{
    // Moves carry the buttons held, as the toolkit's do.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), Qt::NoButton, m_buttons, Qt::NoModifier);
    m_machine->mouseMove(&event);
}

// Two events mean two signals for a drag that reports its moves, which is where the counts of 2 in
// the tests come from. A test that needs a single step calls move() directly.
void tst_MouseStateMachine::dragTo(const QPoint& pos)
{
    move(pos);
    move(pos);
}

// Sends only the double-click event, without the press and release that surround it with a real
// mouse. The click logic thus has no part in the result, and m_buttons is left alone.
void tst_MouseStateMachine::doubleClick(const QPoint& pos)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    m_machine->mouseDoubleClick(&event);
}

void tst_MouseStateMachine::key(int key)
{
    QKeyEvent pressEvent(QEvent::KeyPress, key, Qt::NoModifier);
    m_machine->keyPress(&pressEvent);
    QKeyEvent releaseEvent(QEvent::KeyRelease, key, Qt::NoModifier);
    m_machine->keyRelease(&releaseEvent);
}

// The ids come in the order in which the database keeps its points. Callers compare with ascending
// lists, so they count on that order being by id.
QList<int> tst_MouseStateMachine::selectedIds() const
{
    QList<int> ids;
    for (const auto& entry : database()->points()) {
        if (entry.second->isSelected()) {
            ids << entry.first;
        }
    }
    return ids;
}

// Gives the links in memory the same text form that fileLinks() builds from the link table, so
// that one expected list checks both.
QStringList tst_MouseStateMachine::memoryLinks() const
{
    QStringList links;
    for (const auto& entry : database()->links()) {
        const GpsLink& link = *entry.second;
        links << linkText(link.start()->id(), link.end()->id(), link.isOneWay());
    }
    return sorted(links);
}

QStringList tst_MouseStateMachine::fileLinks() const
{
    QStringList links;
    FileReader reader(m_path);
    const auto rows =
        reader.rows(QStringLiteral("SELECT start_point_id, end_point_id, one_way FROM link"));
    for (const QVariantList& row : rows) {
        links << linkText(row.at(0).toInt(), row.at(1).toInt(), row.at(2).toInt() != 0);
    }
    return sorted(links);
}

// Anything but exactly one row gives a position far outside the ones used in the tests, so a
// missing point shows up as a failed comparison instead of an index error.
QVector3D tst_MouseStateMachine::filePosition(int id) const
{
    FileReader reader(m_path);
    const auto rows =
        reader.rows(QStringLiteral("SELECT x, y, z FROM point WHERE id = %1").arg(id));
    if (rows.size() != 1) {
        return QVector3D(-1e9f, -1e9f, -1e9f);
    }
    return QVector3D(rows.at(0).at(0).toFloat(), rows.at(0).at(1).toFloat(),
                     rows.at(0).at(2).toFloat());
}

int tst_MouseStateMachine::filePointCount() const
{
    FileReader reader(m_path);
    return reader.rows(QStringLiteral("SELECT count(*) FROM point")).at(0).at(0).toInt();
}

// Control never goes back to the event loop between an event and the check after it. A signal
// counted here was therefore emitted inside the slot; a transition that was merely queued would
// leave the count at 0.
void tst_MouseStateMachine::eventsTakeEffectBeforeTheSlotReturns()
{
    addPoint(QVector3D(100, 100, 0));
    QSignalSpy selected(m_machine.get(), &MouseStateMachine::objectSelected);
    QSignalSpy moved(m_machine.get(), &MouseStateMachine::objectMoved);

    press(Qt::LeftButton, QPoint(100, 100));
    QCOMPARE(selected.count(), 1);
    // Only the point-drag state reacts to moves by moving the point.
    move(QPoint(150, 100));
    QCOMPARE(moved.count(), 1);
    release(Qt::LeftButton, QPoint(150, 100));

    press(Qt::RightButton, QPoint(10, 10));
    QVERIFY(QApplication::overrideCursor());
    release(Qt::RightButton, QPoint(10, 10));
    QVERIFY(!QApplication::overrideCursor());
}

void tst_MouseStateMachine::mapDrag_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<Qt::MouseButton>("releaseButton");
    QTest::addColumn<QPoint>("expectedTopLeft");

    // The viewport moves against the mouse. From (1000, 2000) a drag by (10, -5) gives 1000 - 10 =
    // 990 and 2000 + 5 = 2005.
    QTest::newRow("follows the mouse")
        << 1.0 << false << QPoint(10, -5) << Qt::RightButton << QPoint(990, 2005);
    QTest::newRow("ctrl moves three times as far")
        << 1.0 << true << QPoint(10, -5) << Qt::RightButton << QPoint(970, 2015);
    // 3 pixels times 2.5 is 7.5 and becomes 8, 1 pixel is 2.5 and becomes 3, hence 1000 - 8 = 992
    // and 2000 - 3 = 1997.
    QTest::newRow("scaled delta rounded half up")
        << 2.5 << false << QPoint(3, 1) << Qt::RightButton << QPoint(992, 1997);
    // Rounding comes before tripling: 3 * 8 = 24 and 3 * 3 = 9, giving (976, 1991). Tripling first
    // would give 22.5 and 7.5, which round to 23 and 8, a different corner.
    QTest::newRow("ctrl triples the rounded scaled delta")
        << 2.5 << true << QPoint(3, 1) << Qt::RightButton << QPoint(976, 1991);
    QTest::newRow("left release also ends the drag")
        << 1.0 << false << QPoint(10, -5) << Qt::LeftButton << QPoint(990, 2005);
}

void tst_MouseStateMachine::mapDrag()
{
    QFETCH(double, multiplier);
    QFETCH(bool, ctrl);
    QFETCH(QPoint, delta);
    QFETCH(Qt::MouseButton, releaseButton);
    QFETCH(QPoint, expectedTopLeft);

    setView(QPoint(1000, 2000), multiplier);
    QSignalSpy worldMoved(m_machine.get(), &MouseStateMachine::worldMoved);
    QVERIFY(!QApplication::overrideCursor());

    const QPoint start(400, 300);
    // Ctrl is given at the press only, as move() sends no modifiers. The row with the tripled
    // distance thus shows that the press decides the factor for the drag.
    press(Qt::RightButton, start, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    move(start + delta);
    QCOMPARE(worldMoved.count(), 1);
    QCOMPARE(worldMoved.at(0).at(0).toPoint(), expectedTopLeft);

    // The view moves the viewport; the release stores where it came to rest.
    const QRect rest(expectedTopLeft, QSize(800, 600));
    // Nothing in this test is connected to worldMoved, so the viewport has to be moved by hand
    // before the release, or the old one would be saved.
    m_map->setViewport(rest);
    release(releaseButton, start + delta);
    QVERIFY(!QApplication::overrideCursor());
    // This is a different QSettings object from the one that wrote the value. Objects for the same
    // organisation and application within one process see each other's changes at once, so no sync
    // is needed before reading.
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.beginGroup(QStringLiteral("Settings"));
    QCOMPARE(settings.value(QStringLiteral("viewportWorldLocation")).toRect(), rest);

    // After the release a move must no longer shift the world. In the row that ends with the left
    // button, m_buttons still holds the right one, so here the drag stays ended even though the
    // event reports a button held.
    move(start);
    QCOMPARE(worldMoved.count(), 1);
}

void tst_MouseStateMachine::mapDragKeepsTheWorldPointUnderTheCursor_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<int>("steps");

    // Steps this small show whether rounding errors add up. One pixel at 0.47 rounds to 0, so
    // adding up rounded steps would never move the map, while 100 pixels should move it by 47. At
    // 0.6 one pixel rounds to 1, and the sum would be 100 instead of 60.
    QTest::newRow("0.47, 100 moves right") << 0.47 << QPoint(1, 0) << 100;
    QTest::newRow("0.47, 100 moves up-left") << 0.47 << QPoint(-1, -1) << 100;
    QTest::newRow("0.6, 100 moves down") << 0.6 << QPoint(0, 1) << 100;
    QTest::newRow("2.5, 37 moves of 3 px") << 2.5 << QPoint(3, -3) << 37;
    QTest::newRow("390, 50 moves") << 390.0 << QPoint(1, 1) << 50;
}

void tst_MouseStateMachine::mapDragKeepsTheWorldPointUnderTheCursor()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, step);
    QFETCH(int, steps);

    const QPoint start(1000, 2000);
    setView(start, multiplier);
    // The view moves the viewport on every step, as the program's does.
    connect(m_machine.get(), &MouseStateMachine::worldMoved, m_map.get(), [this](QPoint topLeft) {
        m_map->setView(m_map->view().movedTo(topLeft.x(), topLeft.y()));
    });

    const QPoint origin(400, 300);
    const QPoint grabbed = m_map->view().screenToWorld(origin);
    press(Qt::RightButton, origin);
    QPoint cursor = origin;
    for (int i = 0; i < steps; ++i) {
        cursor += step;
        move(cursor);
        // The world point grabbed at the press lies under the cursor, to
        // the whole world unit.
        const QPoint offset = cursor - origin;
        // The expected corner comes from the whole way since the press and not from the previous
        // step. After 3 pixels to the right at 0.47 that is 1.41, rounded to 1, so the corner's x
        // is 999.
        const QPoint expected(start.x() - qRound(offset.x() * multiplier),
                              start.y() - qRound(offset.y() * multiplier));
        QCOMPARE(m_map->viewport().topLeft(), expected);
        const QPoint underCursor = m_map->view().screenToWorld(cursor);
        // One unit of tolerance is allowed because the corner itself is rounded to whole world
        // units, so the point under the cursor can be off by that rounding.
        QVERIFY(std::abs(underCursor.x() - grabbed.x()) <= 1);
        QVERIFY(std::abs(underCursor.y() - grabbed.y()) <= 1);
    }
    release(Qt::RightButton, cursor);
}

void tst_MouseStateMachine::clickOrBandInScreenPixels_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("jitter");
    QTest::addColumn<bool>("band");

    // Up to 2 pixels along an axis is still a click and 3 pixels is a band, whatever the zoom. The
    // multipliers would expose a limit measured in world units: 3 pixels are 1.41 units at 0.47,
    // but a single pixel is 390 units at 390.
    for (double multiplier : {0.47, 1.0, 10.0, 390.0}) {
        const QByteArray m = QByteArray::number(multiplier);
        for (const QPoint& jitter : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1),
                                     QPoint(-1, -1), QPoint(2, 0), QPoint(-2, 0)}) {
            QTest::addRow("%s, %d,%d is a click", m.constData(), jitter.x(), jitter.y())
                << multiplier << jitter << false;
        }
        for (const QPoint& jitter : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, -3), QPoint(-3, -3)}) {
            QTest::addRow("%s, %d,%d is a band", m.constData(), jitter.x(), jitter.y())
                << multiplier << jitter << true;
        }
    }
}

void tst_MouseStateMachine::clickOrBandInScreenPixels()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, jitter);
    QFETCH(bool, band);

    // Two points far from the press, one of them selected; a band around the
    // press holds neither, so a band clears the selection.
    setView(QPoint(0, 0), multiplier);
    // Placed through the view, so that both points lie at the same spots on the screen at every
    // multiplier and stay clear of the press at (400, 300).
    addPoint(QVector3D(QPointF(m_map->view().screenToWorld(QPoint(50, 50)))));
    addPoint(QVector3D(QPointF(m_map->view().screenToWorld(QPoint(700, 500)))));
    select({2});

    const QPoint from(400, 300);
    press(Qt::LeftButton, from);
    dragTo(from + jitter);
    release(Qt::LeftButton, from + jitter);
    // The selection tells the two apart: a click on empty ground keeps point 2 selected, while a
    // band that holds nothing clears it.
    QCOMPARE(selectedIds(), band ? QList<int>{} : QList<int>{2});
}

void tst_MouseStateMachine::pointClickOrMoveInScreenPixels_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("moved");

    // For a held point the limit lies between 9 and 11 pixels; the exact 10 is covered by
    // clickOrMove. At 10.0 a drag of 9 pixels is 90 world units and still a click, while at 0.47
    // one of 11 pixels is only about 5 units and already a move.
    for (double multiplier : {0.47, 0.6, 10.0}) {
        const QByteArray m = QByteArray::number(multiplier);
        for (const QPoint& offset : {QPoint(9, 0), QPoint(-9, 0), QPoint(0, 9), QPoint(0, -9)}) {
            QTest::addRow("%s, %d,%d is a click", m.constData(), offset.x(), offset.y())
                << multiplier << offset << false;
        }
        for (const QPoint& offset :
             {QPoint(11, 0), QPoint(-11, 0), QPoint(0, 11), QPoint(0, -11)}) {
            QTest::addRow("%s, %d,%d is a move", m.constData(), offset.x(), offset.y())
                << multiplier << offset << true;
        }
    }
}

void tst_MouseStateMachine::pointClickOrMoveInScreenPixels()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, offset);
    QFETCH(bool, moved);

    setView(QPoint(0, 0), multiplier);
    const QPoint pixel(200, 200);
    const QPoint world = m_map->view().screenToWorld(pixel);
    const auto point = addPoint(QVector3D(world.x(), world.y(), 0));
    press(Qt::LeftButton, pixel);
    dragTo(pixel + offset);
    release(Qt::LeftButton, pixel + offset);

    // A move puts the point where the view maps the release pixel; a click puts it back at its
    // start, although it followed the drag in between. Only the click changes the selection, which
    // was empty before.
    const QPoint expected = moved ? m_map->view().screenToWorld(pixel + offset) : world;
    QCOMPARE(point->position(), QVector3D(expected.x(), expected.y(), 0));
    QCOMPARE(filePosition(1), QVector3D(expected.x(), expected.y(), 0));
    QCOMPARE(selectedIds(), moved ? QList<int>{} : QList<int>{1});
}

void tst_MouseStateMachine::databaseSwitchDropsTheHeldPoint()
{
    // Point 1 of the first file is held; the second file has a point 1 of
    // its own, which must stay as it is whatever the mouse does next.
    const auto held = addPoint(QVector3D(100, 100, 0));
    // The name makes a mix-up visible: if the held point were written to the second file under id
    // 1, that file's point would no longer be called "other".
    QVERIFY(database()->renamePoint(held, QStringLiteral("held")));
    const QString otherPath = m_dir->filePath(QStringLiteral("other.db3"));
    {
        // The block closes this database before the map opens the same file.
        GpsDatabase other(otherPath);
        other.addPoint(500, 400, 3, QStringLiteral("other"));
    }

    press(Qt::LeftButton, QPoint(100, 100));
    // The switch happens between press and release, while the machine is dragging a point of the
    // old file. The drag, the release and one more click must all leave the new file as it is.
    m_map->setDatabasePath(otherPath);
    dragTo(QPoint(300, 300));
    release(Qt::LeftButton, QPoint(300, 300));
    press(Qt::LeftButton, QPoint(310, 310));
    release(Qt::LeftButton, QPoint(310, 310));

    // From here on the file helpers must read the second file.
    m_path = otherPath;
    QCOMPARE(filePointCount(), 1);
    QCOMPARE(filePosition(1), QVector3D(500, 400, 3));
    FileReader reader(otherPath);
    QCOMPARE(reader.rows(QStringLiteral("SELECT name FROM point")).at(0).at(0).toString(),
             QStringLiteral("other"));
    QCOMPARE(database()->points().at(1)->position(), QVector3D(500, 400, 3));
    // The machine is idle again: a right press starts a map drag at once.
    press(Qt::RightButton, QPoint(10, 10));
    QVERIFY(QApplication::overrideCursor());
    release(Qt::RightButton, QPoint(10, 10));
}

void tst_MouseStateMachine::dragWithoutItsRelease_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<bool>("focusLost");

    // Point 1 lies at (100, 100); point 2 at (600, 500) is selected.
    for (bool focusLost : {false, true}) {
        const char* how = focusLost ? "focus lost" : "move without the button";
        // A drag can end without a release in two ways: through cancelInteraction(), or because a
        // later move reports no button held. All three kinds of drag have to cope with both.
        QTest::addRow("map drag, %s", how) << Qt::RightButton << QPoint(300, 300) << focusLost;
        QTest::addRow("point drag, %s", how) << Qt::LeftButton << QPoint(100, 100) << focusLost;
        QTest::addRow("band, %s", how) << Qt::LeftButton << QPoint(300, 300) << focusLost;
    }
}

void tst_MouseStateMachine::dragWithoutItsRelease()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, from);
    QFETCH(bool, focusLost);

    const QPoint start(1000, 2000);
    setView(start, 1.0);
    addPoint(QVector3D(1100, 2100, 0));
    addPoint(QVector3D(1600, 2500, 0));
    select({2});
    QPoint topLeft = start;
    connect(m_machine.get(), &MouseStateMachine::worldMoved, this,
            [&topLeft](QPoint moved) { topLeft = moved; });

    press(button, from);
    dragTo(from + QPoint(40, 30));
    if (focusLost) {
        m_machine->cancelInteraction();
    } else {
        // The release went to a dialog: the next move arrives with no button.
        m_buttons = Qt::NoButton;
        move(from + QPoint(80, 60));
    }

    QVERIFY(!QApplication::overrideCursor());
    // A map drag stays where it got to and is saved; nothing else changes.
    const QPoint expectedTopLeft = button == Qt::RightButton ? start - QPoint(40, 30) : start;
    QCOMPARE(topLeft, expectedTopLeft);
    // dragTo() went 50 pixels, far enough for a real move. The held point must nevertheless be
    // back at its old place, in memory and in the file, because a broken-off drag is not an edit.
    QCOMPARE(database()->points().at(1)->position(), QVector3D(1100, 2100, 0));
    QCOMPARE(filePosition(1), QVector3D(1100, 2100, 0));
    QCOMPARE(selectedIds(), QList<int>{2});

    // Idle: moves without a button change nothing, and the next press
    // starts afresh.
    QSignalSpy worldMoved(m_machine.get(), &MouseStateMachine::worldMoved);
    QSignalSpy objectMoved(m_machine.get(), &MouseStateMachine::objectMoved);
    // After cancelInteraction() the helper still records the button as held; clearing it makes the
    // next move buttonless in both kinds of row.
    m_buttons = Qt::NoButton;
    move(from + QPoint(120, 90));
    QCOMPARE(worldMoved.count(), 0);
    QCOMPARE(objectMoved.count(), 0);
    press(Qt::RightButton, QPoint(10, 10));
    QVERIFY(QApplication::overrideCursor());
    release(Qt::RightButton, QPoint(10, 10));
}

void tst_MouseStateMachine::dragKeepsForeignOverrideCursor()
{
    // Stands for a cursor set by another part of the program. The drag puts its blank cursor on
    // top and may take off only that one, so the wait cursor has to show again afterwards. If the
    // second press added another blank cursor, the single release would leave one behind.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    press(Qt::RightButton, QPoint(10, 10));
    // A second press while dragging is ignored and hides nothing more.
    press(Qt::RightButton, QPoint(10, 10));
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    release(Qt::RightButton, QPoint(10, 10));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Idle entered again without a drag leaves it alone too.
    press(Qt::LeftButton, QPoint(500, 500));
    release(Qt::LeftButton, QPoint(500, 500));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

void tst_MouseStateMachine::pick_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("viewportTopLeft");
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<QPoint>("pressPos");
    QTest::addColumn<int>("expectedId");

    const QPoint origin(0, 0);
    // The press at x 105 is 5 pixels from point 1 and 1 pixel from point 2, so taking the first
    // point within reach would pick the wrong one.
    QTest::newRow("the nearer point wins over a smaller id")
        << 1.0 << origin << QVector<QPoint>{{100, 100}, {104, 100}} << QPoint(105, 100) << 2;
    QTest::newRow("exactly on one point, another 5 px away")
        << 1.0 << origin << QVector<QPoint>{{95, 100}, {100, 100}} << QPoint(100, 100) << 2;
    QTest::newRow("equally near: the smaller id")
        << 1.0 << origin << QVector<QPoint>{{100, 100}, {110, 100}} << QPoint(105, 100) << 1;
    QTest::newRow("at the end of the int range")
        << 1.0 << QPoint(2147483647 - 799, -2147483647)
        << QVector<QPoint>{{2147483647, -2147483647}, {2147483640, -2147483647}} << QPoint(799, 0)
        << 1;
    QTest::newRow("first out of reach, second hit")
        << 1.0 << origin << QVector<QPoint>{{100, 100}, {112, 100}} << QPoint(110, 100) << 2;
    QTest::newRow("7 pixels hits")
        << 1.0 << origin << QVector<QPoint>{{100, 100}} << QPoint(107, 100) << 1;
    QTest::newRow("8 pixels misses")
        << 1.0 << origin << QVector<QPoint>{{100, 100}} << QPoint(108, 100) << -1;
    // Both offsets are below 8, but the distance is the root of 72, about 8.5. A square search
    // area would count this as a hit.
    QTest::newRow("diagonal 6,6 misses")
        << 1.0 << origin << QVector<QPoint>{{100, 100}} << QPoint(106, 106) << -1;
    // World (300, 200) lies at screen ((300 - 100) / 2, (200 - 50) / 2) = (100, 75), so the press
    // at x 107 is 7 pixels away, although that is 14 world units.
    QTest::newRow("multiplier 2, 7 scaled pixels hit")
        << 2.0 << QPoint(100, 50) << QVector<QPoint>{{300, 200}} << QPoint(107, 75) << 1;
    QTest::newRow("multiplier 2, 8 scaled pixels miss")
        << 2.0 << QPoint(100, 50) << QVector<QPoint>{{300, 200}} << QPoint(108, 75) << -1;
    QTest::newRow("empty database") << 1.0 << origin << QVector<QPoint>{} << QPoint(100, 100) << -1;
}

void tst_MouseStateMachine::pick()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, viewportTopLeft);
    QFETCH(QVector<QPoint>, points);
    QFETCH(QPoint, pressPos);
    QFETCH(int, expectedId);

    setView(viewportTopLeft, multiplier);
    for (const QPoint& point : points) {
        addPoint(QVector3D(point.x(), point.y(), 0));
    }
    QSignalSpy selected(m_machine.get(), &MouseStateMachine::objectSelected);
    QSignalSpy selectionMode(m_machine.get(), &MouseStateMachine::selectionModeStarted);

    press(Qt::LeftButton, pressPos);
    // An id of -1 stands for a press on empty ground, which must start the band. The two signals
    // exclude each other, and both counts are checked in either case.
    if (expectedId < 0) {
        QCOMPARE(selected.count(), 0);
        QCOMPARE(selectionMode.count(), 1);
    } else {
        QCOMPARE(selectionMode.count(), 0);
        QCOMPARE(selected.count(), 1);
        const auto object = selected.at(0).at(0).value<std::shared_ptr<WorldObject>>();
        // Compares pointers, not positions: the signal has to hand over the very object the
        // database owns, seen through its base class.
        QCOMPARE(object, std::shared_ptr<WorldObject>(database()->points().at(expectedId)));
    }
    release(Qt::LeftButton, pressPos);
}

void tst_MouseStateMachine::pickAndHeightMatchScan_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<int>("span");

    // Dense and sparse graphs at several zooms, with fractional positions.
    QTest::newRow("seed 1, close points") << 1u << 1.0 << 800;
    QTest::newRow("seed 2, zoomed out") << 2u << 40.0 << 40000;
    QTest::newRow("seed 3, zoomed in") << 3u << 0.47 << 500;
    QTest::newRow("seed 4, far apart") << 4u << 2.0 << 400000;
}

void tst_MouseStateMachine::pickAndHeightMatchScan()
{
    QFETCH(unsigned, seed);
    QFETCH(double, multiplier);
    QFETCH(int, span);

    // Presses and double clicks on a random graph, found through the map's
    // point grid, against a plain scan of every point by the same rules.
    setView(QPoint(-300, -200), multiplier);
    // A fixed seed gives the same graph and presses on each run with the same standard library, so
    // a failing row can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-float(span) / 2, float(span));
    std::uniform_int_distribution<int> height(-50, 50);
    for (int i = 0; i < 300; ++i)
        addPoint(QVector3D(coordinate(random), coordinate(random), float(height(random))));
    const Viewport view = m_map->view();
    const auto rounded = [](const QVector3D& p) {
        return QPoint(Viewport::roundToInt(p.x()), Viewport::roundToInt(p.y()));
    };
    std::uniform_int_distribution<int> screenX(0, 799);
    std::uniform_int_distribution<int> screenY(0, 599);
    for (int step = 0; step < 60; ++step) {
        // Every other press right on a point's marker.
        QPoint at(screenX(random), screenY(random));
        // Even steps aim near a randomly chosen marker, -2 to 2 pixels beside it and 1 below,
        // which is at most about 2.2 pixels off and so within reach. Pure chance would seldom hit
        // anything on the sparse graphs. The spot may lie outside the 800 by 600 view, as many of
        // the points do.
        if (step % 2 == 0) {
            auto it = database()->points().begin();
            std::advance(it, random() % database()->points().size());
            at = view.worldToScreen(rounded(it->second->position())) + QPoint(step % 5 - 2, 1);
        }

        // The press: the nearest marker within 8 pixels, the first in id
        // order of equally near ones.
        qint64 expectedHit = -1;
        // Starting at 8 with a strict comparison gives both rules at once: a marker exactly 8
        // pixels away is a miss, and of equally near ones the first in id order stays.
        double best = 8.0;
        bool within8 = false;
        for (const auto& entry : database()->points()) {
            const QPointF screen = view.worldToScreenF(rounded(entry.second->position()));
            const double d = std::hypot(screen.x() - at.x(), screen.y() - at.y());
            if (d < best) {
                best = d;
                expectedHit = entry.first;
            }
            // The press is judged by the marker's exact screen position, the double click by its
            // whole pixel. Near the limit the two can disagree, for instance at 7.9 against 8
            // pixels, so this flag is kept apart from expectedHit.
            const QPoint pixel = view.worldToScreen(rounded(entry.second->position()));
            within8 = within8 || std::hypot(pixel.x() - at.x(), pixel.y() - at.y()) < 8.0;
        }
        QSignalSpy selected(m_machine.get(), &MouseStateMachine::objectSelected);
        press(Qt::LeftButton, at);
        release(Qt::LeftButton, at);
        if (expectedHit < 0) {
            QCOMPARE(selected.count(), 0);
        } else {
            QCOMPARE(selected.count(), 1);
            const auto object = selected.at(0).at(0).value<std::shared_ptr<WorldObject>>();
            QCOMPARE(object, std::shared_ptr<WorldObject>(database()->points().at(expectedHit)));
        }

        // A double click away from every marker adds a point with the height
        // of the nearest one: a later point replaces the candidate only when
        // it lies closer than the whole part of the candidate's distance.
        if (within8)
            continue;
        const QPoint world = view.screenToWorld(at);
        const GpsPoint* nearest = nullptr;
        double nearestDistance = 0;
        for (const auto& entry : database()->points()) {
            const QPoint p = rounded(entry.second->position());
            const double d = std::hypot(double(world.x() - p.x()), double(world.y() - p.y()));
            // Only the whole part of the distance is remembered. A candidate at 10.44 is kept as
            // 10, so a later point at 10.05 does not replace it although it is nearer. The scan
            // has to copy this exactly, or the expected height would differ.
            if (!nearest || d < nearestDistance) {
                nearest = entry.second.get();
                nearestDistance = std::trunc(d);
            }
        }
        const float expectedZ = float(std::trunc(nearest->position().z()));
        QTest::ignoreMessage(QtDebugMsg, "double click");
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        m_machine->mouseDoubleClick(&event);
        // The new point has the highest id and is therefore the last in id order.
        const std::shared_ptr<GpsPoint> added = database()->points().rbegin()->second;
        QCOMPARE(rounded(added->position()), world);
        QCOMPARE(added->position().z(), expectedZ);
        // Taken out again, so that the graph stays the random one.
        database()->removePoint(added);
    }
}

void tst_MouseStateMachine::clickOrMove_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QPoint>("expectedWorldPos");

    // The point lies at world (200, 200), under the screen position from.
    QTest::newRow("no movement is a click")
        << 1.0 << QPoint(200, 200) << QPoint(200, 200) << false << QPoint(200, 200);
    QTest::newRow("9 pixels is a click")
        << 1.0 << QPoint(200, 200) << QPoint(209, 200) << false << QPoint(200, 200);
    // The limit is inclusive: exactly 10 pixels is a move. The diagonal row below reaches the same
    // 10 through 6 and 8, which shows that the straight distance counts and not the longer side.
    QTest::newRow("10 pixels is a move")
        << 1.0 << QPoint(200, 200) << QPoint(210, 200) << true << QPoint(210, 200);
    QTest::newRow("diagonal 6,8 is a move")
        << 1.0 << QPoint(200, 200) << QPoint(206, 208) << true << QPoint(206, 208);
    QTest::newRow("multiplier 2, 9 pixels is a click")
        << 2.0 << QPoint(100, 100) << QPoint(109, 100) << false << QPoint(200, 200);
    // 10 pixels at multiplier 2 are 20 world units, so the point goes from x 200 to 220.
    QTest::newRow("multiplier 2, 10 pixels is a move")
        << 2.0 << QPoint(100, 100) << QPoint(110, 100) << true << QPoint(220, 200);
}

void tst_MouseStateMachine::clickOrMove()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, moved);
    QFETCH(QPoint, expectedWorldPos);

    setView(QPoint(0, 0), multiplier);
    const auto point = addPoint(QVector3D(200, 200, 7));
    addPoint(QVector3D(600, 600, 0));
    select({2});
    QSignalSpy graphChanged(m_map.get(), &WorldMap::graphChanged);
    QSignalSpy elementsUpdated(m_map.get(), &WorldMap::elementsUpdated);

    press(Qt::LeftButton, from);
    dragTo(to);
    if (from != to) {
        // Every step of the drag is announced, also to the world map.
        QCOMPARE(elementsUpdated.count(), 2);
    }
    release(Qt::LeftButton, to);

    const QVector3D expected(expectedWorldPos.x(), expectedWorldPos.y(), 7);
    QCOMPARE(point->position(), expected);
    QCOMPARE(filePosition(1), expected);
    // Only a real move is an edit of the graph; the database announces it.
    QCOMPARE(graphChanged.count(), moved ? 1 : 0);
    // A click makes point 1 the only selected one, while a move leaves the earlier selection of
    // point 2 untouched.
    QCOMPARE(selectedIds(), moved ? QList<int>{2} : QList<int>{1});
}

void tst_MouseStateMachine::singleMoveDrag()
{
    // Fast drags may come as one move between press and release: the point
    // and the band still follow it to the cursor.
    const auto point = addPoint(QVector3D(200, 200, 7));
    addPoint(QVector3D(600, 600, 0));
    addPoint(QVector3D(500, 560, 0));
    QSignalSpy band(m_machine.get(), &MouseStateMachine::selectionChanged);

    press(Qt::LeftButton, QPoint(200, 200));
    move(QPoint(240, 230));
    release(Qt::LeftButton, QPoint(240, 230));
    QCOMPARE(point->position(), QVector3D(240, 230, 7));
    QCOMPARE(filePosition(1), QVector3D(240, 230, 7));

    // Drops what the point drag left in the spy, as coming back to idle also emits this signal.
    band.clear();
    press(Qt::LeftButton, QPoint(450, 500));
    move(QPoint(650, 650));
    QCOMPARE(band.count(), 1);
    // The band runs from the press over 200 by 150 units. QRect's inclusive corners put its far
    // corner one less, at 450 + 200 - 1 = 649 and 500 + 150 - 1 = 649.
    QCOMPARE(band.at(0).at(0).toRect(), QRect(QPoint(450, 500), QPoint(649, 649)));
    release(Qt::LeftButton, QPoint(650, 650));
    QCOMPARE(selectedIds(), (QList<int>{2, 3}));
}

// A move the file refuses is not kept: the point, and the map with it, go
// back to where the file has it.
void tst_MouseStateMachine::refusedMoveGoesBack()
{
    const auto point = addPoint(QVector3D(200, 200, 7));
    {
        // The trigger makes SQLite abort every UPDATE of the point table, while reading still
        // works. The block ends the reader before the drag, which also frees its connection name
        // for filePosition().
        FileReader reader(m_path);
        reader.rows(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON point BEGIN SELECT "
                                   "RAISE(ABORT, 'refused by trigger'); END"));
    }
    QSignalSpy failed(m_map.get(), &WorldMap::databaseEditFailed);
    // Positions are copied while the signal is emitted. The object itself is shared and would
    // later show only its last position, hiding that it went out to (240, 230) and came back.
    QVector<QVector3D> shown;
    connect(m_machine.get(), &MouseStateMachine::objectMoved, this,
            [&shown](const std::shared_ptr<WorldObject>& object) { shown << object->position(); });

    press(Qt::LeftButton, QPoint(200, 200));
    move(QPoint(240, 230));
    release(Qt::LeftButton, QPoint(240, 230));

    QCOMPARE(failed.count(), 1);
    QCOMPARE(point->position(), QVector3D(200, 200, 7));
    QCOMPARE(filePosition(1), QVector3D(200, 200, 7));
    QCOMPARE(shown, (QVector<QVector3D>{QVector3D(240, 230, 7), QVector3D(200, 200, 7)}));
}

void tst_MouseStateMachine::ctrlAtRelease_data()
{
    QTest::addColumn<QList<int>>("initiallySelected");
    QTest::addColumn<bool>("ctrlAtPress");
    QTest::addColumn<bool>("ctrlAtRelease");
    QTest::addColumn<QList<int>>("expectedSelected");

    // Only Ctrl at the release matters: it toggles the clicked point within the selection. Without
    // it the clicked point becomes the whole selection, even if it was already part of a larger
    // one.
    QTest::newRow("ctrl at release adds") << QList<int>{2} << false << true << QList<int>{1, 2};
    QTest::newRow("ctrl at press only replaces") << QList<int>{2} << true << false << QList<int>{1};
    QTest::newRow("ctrl at release removes a selected point")
        << QList<int>{1, 2} << false << true << QList<int>{2};
    QTest::newRow("plain click on a selected point leaves it the only one")
        << QList<int>{1, 2} << false << false << QList<int>{1};
}

void tst_MouseStateMachine::ctrlAtRelease()
{
    QFETCH(QList<int>, initiallySelected);
    QFETCH(bool, ctrlAtPress);
    QFETCH(bool, ctrlAtRelease);
    QFETCH(QList<int>, expectedSelected);

    addPoint(QVector3D(100, 100, 0));
    addPoint(QVector3D(300, 100, 0));
    select(initiallySelected);

    press(Qt::LeftButton, QPoint(100, 100), ctrlAtPress ? Qt::ControlModifier : Qt::NoModifier);
    // About 3.6 pixels, short enough to remain a click on the point, so its position must not
    // change.
    dragTo(QPoint(103, 102));
    release(Qt::LeftButton, QPoint(103, 102), ctrlAtRelease ? Qt::ControlModifier : Qt::NoModifier);

    QCOMPARE(selectedIds(), expectedSelected);
    QCOMPARE(database()->points().at(1)->position(), QVector3D(100, 100, 0));
}

void tst_MouseStateMachine::linkEditing_data()
{
    QTest::addColumn<LinkMode>("mode");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("clickedId");
    QTest::addColumn<QStringList>("expected");

    // Points 1, 2 and 3 (and 4, unrelated); 1 and 2 are selected.
    QTest::newRow("two-way mode links the selected to the clicked")
        << LinkMode::TwoWay << false << QStringList{} << 3 << linkList({"1-3", "2-3"});
    QTest::newRow("one-way mode links from the selected to the clicked")
        << LinkMode::OneWay << false << QStringList{} << 3 << linkList({"1>3", "2>3"});
    // The link from 3 to 1 already joins that pair, so nothing is added for point 1; only 2-3 is
    // new.
    QTest::newRow("add modes keep a link in either direction")
        << LinkMode::TwoWay << false << linkList({"3>1"}) << 3 << linkList({"2-3", "3>1"});
    // Goes through the selected points 1 and 2 and cuts their links to the clicked point 3,
    // whichever end they start from. The link 1-2 between the selected points stays, and so does
    // 3-4, since 4 is not selected.
    QTest::newRow("remove mode unlinks either direction")
        << LinkMode::Remove << false << linkList({"1-3", "3>2", "1-2", "3-4"}) << 3
        << linkList({"1-2", "3-4"});
    // The toggle is decided for each selected point by itself: 1 is linked to 3 and loses its
    // link, 2 is not and gains one.
    QTest::newRow("shift toggles both ways")
        << LinkMode::None << true << linkList({"1-3", "3-4"}) << 3 << linkList({"2-3", "3-4"});
    // If Shift were applied as well, 1-3 would be removed. It stays, and only the one-way link
    // from 2 is added.
    QTest::newRow("shift in a link mode does only the mode")
        << LinkMode::OneWay << true << linkList({"1-3"}) << 3 << linkList({"1-3", "2>3"});
    QTest::newRow("plain click changes no link")
        << LinkMode::None << false << linkList({"1-3"}) << 3 << linkList({"1-3"});

    // The clicked point 1 is itself selected: it is left out of the walk.
    QTest::newRow("selected picked point, remove mode keeps its other links")
        << LinkMode::Remove << false << linkList({"1-4", "1-2"}) << 1 << linkList({"1-4"});
    QTest::newRow("selected picked point, two-way mode adds no self link")
        << LinkMode::TwoWay << false << QStringList{} << 1 << linkList({"2-1"});
    QTest::newRow("selected picked point, shift keeps its other links")
        << LinkMode::None << true << linkList({"1-4"}) << 1 << linkList({"1-4", "2-1"});
    QTest::newRow("selected picked point, shift adds no self link")
        << LinkMode::None << true << QStringList{} << 1 << linkList({"2-1"});
}

void tst_MouseStateMachine::linkEditing()
{
    QFETCH(LinkMode, mode);
    QFETCH(bool, shift);
    QFETCH(QStringList, existing);
    QFETCH(int, clickedId);
    QFETCH(QStringList, expected);

    const QVector<QPoint> positions{{100, 100}, {200, 100}, {300, 100}, {400, 300}};
    for (const QPoint& position : positions) {
        addPoint(QVector3D(position.x(), position.y(), 0));
    }
    addLinks(existing);
    select({1, 2});
    setLinkMode(mode);

    // Ids start at 1 and the list at 0.
    const QPoint clicked = positions.at(clickedId - 1);
    press(Qt::LeftButton, clicked, shift ? Qt::ShiftModifier : Qt::NoModifier);
    // The links change on the press, already written to the file.
    QCOMPARE(memoryLinks(), sorted(expected));
    QCOMPARE(fileLinks(), sorted(expected));
    release(Qt::LeftButton, clicked);

    QCOMPARE(selectedIds(), QList<int>{clickedId});
    QCOMPARE(memoryLinks(), sorted(expected));
}

void tst_MouseStateMachine::clicksInLinkModeBuildChain()
{
    const QVector<QPoint> positions{{100, 100}, {200, 100}, {300, 100}};
    for (const QPoint& position : positions) {
        addPoint(QVector3D(position.x(), position.y(), 0));
    }
    setLinkMode(LinkMode::OneWay);
    // The first click finds nothing selected and so makes no link. Its release selects point 1,
    // the second press links 1 to 2, and its release leaves only 2 selected, from which the third
    // press goes on.
    for (const QPoint& position : positions) {
        press(Qt::LeftButton, position);
        release(Qt::LeftButton, position);
    }
    const QStringList expected = linkList({"1>2", "2>3"});
    QCOMPARE(memoryLinks(), expected);
    QCOMPARE(fileLinks(), expected);
    QCOMPARE(selectedIds(), QList<int>{3});
}

void tst_MouseStateMachine::rubberBand_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("viewportTopLeft");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expectedRect");
    QTest::addColumn<QList<int>>("expectedSelected");

    // Points at world (100, 100), (200, 150), (300, 300) and (1100, 560);
    // point 3 starts selected.
    const QPoint origin(0, 0);
    QTest::newRow("down and right") << 1.0 << origin << QPoint(90, 90) << QPoint(210, 160)
                                    << QRect(QPoint(90, 90), QPoint(209, 159)) << QList<int>{1, 2};
    // The width is 90 - 210 = -120 and the far corner 210 - 120 - 1 = 89. The rectangle is
    // reported as drawn, not normalised, yet the points inside it must still be found.
    QTest::newRow("up and left has negative size")
        << 1.0 << origin << QPoint(210, 160) << QPoint(90, 90)
        << QRect(QPoint(210, 160), QPoint(89, 89)) << QList<int>{1, 2};
    // Screen (10, 10) is world (1000 + 20, 500 + 20), and the size is 50 * 2 by 30 * 2, which ends
    // at (1119, 579) with inclusive corners. Only point 4 at (1100, 560) lies inside.
    QTest::newRow("multiplier 2 and a moved viewport")
        << 2.0 << QPoint(1000, 500) << QPoint(10, 10) << QPoint(60, 40)
        << QRect(QPoint(1020, 520), QPoint(1119, 579)) << QList<int>{4};
    QTest::newRow("a tiny band keeps the selection")
        << 1.0 << origin << QPoint(500, 500) << QPoint(502, 502)
        << QRect(QPoint(500, 500), QPoint(501, 501)) << QList<int>{3};
}

void tst_MouseStateMachine::rubberBand()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, viewportTopLeft);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expectedRect);
    QFETCH(QList<int>, expectedSelected);

    setView(viewportTopLeft, multiplier);
    for (const QPoint& position :
         QVector<QPoint>{{100, 100}, {200, 150}, {300, 300}, {1100, 560}}) {
        addPoint(QVector3D(position.x(), position.y(), 0));
    }
    select({3});
    QSignalSpy band(m_machine.get(), &MouseStateMachine::selectionChanged);

    press(Qt::LeftButton, from);
    dragTo(to);
    QCOMPARE(band.count(), 2);
    const QRect rect = band.at(1).at(0).toRect();
    QCOMPARE(rect, expectedRect);
    // While the band is being drawn the selection stays as it was; only the release applies it.
    QCOMPARE(selectedIds(), QList<int>{3});

    release(Qt::LeftButton, to);
    QCOMPARE(selectedIds(), expectedSelected);
    // Back in idle the band disappears.
    QCOMPARE(band.count(), 3);
    QVERIFY(band.at(2).at(0).toRect().isNull());
}

void tst_MouseStateMachine::doubleClick_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("viewportTopLeft");
    QTest::addColumn<QVector<QVector3D>>("points");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QVector3D>("expectedPoint");

    const QPoint origin(0, 0);
    const QVector<QVector3D> two{{100, 100, 5.7f}, {400, 100, -3.9f}};
    QTest::newRow("takes the z of the nearest point")
        << 1.0 << origin << two << QPoint(150, 100) << true << QVector3D(150, 100, 5);
    // The click is about 41 units from the second point and far more from the first. Its height of
    // -3.9 becomes -3 and not -4.
    QTest::newRow("negative z truncated toward zero")
        << 1.0 << origin << two << QPoint(390, 140) << true << QVector3D(390, 140, -3);
    // 5 and 5 give a distance of about 7.07, below the limit of 8.
    QTest::newRow("within 8 pixels adds nothing")
        << 1.0 << origin << two << QPoint(105, 105) << false << QVector3D();
    QTest::newRow("8 pixels away adds")
        << 1.0 << origin << two << QPoint(108, 100) << true << QVector3D(108, 100, 5);
    // The first point is 10.44 away and remembered as 10. The second is 10.05 away, nearer in
    // truth but not below 10, so the first keeps its place and gives z 1.
    QTest::newRow("later point nearer by a fraction loses")
        << 1.0 << origin << QVector<QVector3D>{{210, 203, 1}, {190, 201, 2}} << QPoint(200, 200)
        << true << QVector3D(200, 200, 1);
    // Here the second point is 9.90 away, which is below the remembered 10, and it takes over with
    // z 2.
    QTest::newRow("later point nearer than the whole distance wins")
        << 1.0 << origin << QVector<QVector3D>{{210, 203, 1}, {193, 207, 2}} << QPoint(200, 200)
        << true << QVector3D(200, 200, 2);
    // World 1114 is screen (1114 - 1000) / 2 = 57, 7 pixels from the click at 50. The next row has
    // 1116, which is 58 and thus 8 pixels away, just enough to add.
    QTest::newRow("multiplier 2, 7 screen pixels refused")
        << 2.0 << QPoint(1000, 500) << QVector<QVector3D>{{1114, 560, 4}} << QPoint(50, 30) << false
        << QVector3D();
    QTest::newRow("multiplier 2, 8 screen pixels added")
        << 2.0 << QPoint(1000, 500) << QVector<QVector3D>{{1116, 560, 4}} << QPoint(50, 30) << true
        << QVector3D(1100, 560, 4);
    QTest::newRow("empty database gives z 0")
        << 1.0 << origin << QVector<QVector3D>{} << QPoint(50, 30) << true << QVector3D(50, 30, 0);
}

void tst_MouseStateMachine::doubleClick()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, viewportTopLeft);
    QFETCH(QVector<QVector3D>, points);
    QFETCH(QPoint, click);
    QFETCH(bool, added);
    QFETCH(QVector3D, expectedPoint);

    setView(viewportTopLeft, multiplier);
    for (const QVector3D& position : points) {
        addPoint(position);
    }
    QSignalSpy graphChanged(m_map.get(), &WorldMap::graphChanged);

    // ignoreMessage() does more than hide the line: a test fails if the announced message never
    // comes. The "linelength" message is thus also a check that the click was refused, and
    // changing either debug text breaks these tests.
    QTest::ignoreMessage(QtDebugMsg, "double click");
    if (!added) {
        QTest::ignoreMessage(QtDebugMsg, "linelength");
    }
    doubleClick(click);

    const int count = points.size() + (added ? 1 : 0);
    QCOMPARE(int(database()->points().size()), count);
    QCOMPARE(filePointCount(), count);
    // A refused click must not announce anything, as the graph is the same as before.
    QCOMPARE(graphChanged.count(), added ? 1 : 0);
    if (added) {
        const auto& point = database()->points().rbegin()->second;
        QCOMPARE(point->position(), expectedPoint);
        QCOMPARE(point->name(), QString());
        QCOMPARE(filePosition(point->id()), expectedPoint);
        QCOMPARE(selectedIds(), QList<int>{int(point->id())});
    }
}

void tst_MouseStateMachine::doubleClicksBuildLinkedChain_data()
{
    QTest::addColumn<LinkMode>("mode");
    QTest::addColumn<QStringList>("expected");

    // Points 1 and 2 selected; double clicks add 3, then 4.
    QTest::newRow("two-way") << LinkMode::TwoWay << linkList({"1-3", "2-3", "3-4"});
    QTest::newRow("one-way") << LinkMode::OneWay << linkList({"1>3", "2>3", "3>4"});
    QTest::newRow("no link mode") << LinkMode::None << QStringList{};
}

void tst_MouseStateMachine::doubleClicksBuildLinkedChain()
{
    QFETCH(LinkMode, mode);
    QFETCH(QStringList, expected);

    addPoint(QVector3D(100, 100, 0));
    addPoint(QVector3D(200, 100, 0));
    select({1, 2});
    setLinkMode(mode);
    QSignalSpy graphChanged(m_map.get(), &WorldMap::graphChanged);

    doubleClick(QPoint(150, 200));
    QCOMPARE(selectedIds(), QList<int>{3});
    doubleClick(QPoint(250, 300));
    QCOMPARE(selectedIds(), QList<int>{4});

    // One announcement per added point with its links.
    QCOMPARE(graphChanged.count(), 2);
    QCOMPARE(memoryLinks(), expected);
    QCOMPARE(fileLinks(), expected);
    QCOMPARE(filePointCount(), 4);
}

void tst_MouseStateMachine::keys_data()
{
    QTest::addColumn<Qt::MouseButton>("heldButton");
    QTest::addColumn<QPoint>("pressPos");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<QList<int>>("expectedIds");
    QTest::addColumn<QList<int>>("expectedSelected");
    QTest::addColumn<QStringList>("expectedLinks");

    // Points 1, 2 and 3 linked 1-2 and 2-3; 1 and 2 are selected.
    const QList<int> all{1, 2, 3};
    const QStringList links = linkList({"1-2", "2-3"});
    // Point 2 takes its link to 3 along, so no link is left even though point 3 stays.
    QTest::newRow("del in idle deletes the selection")
        << Qt::NoButton << QPoint() << int(Qt::Key_Delete) << QList<int>{3} << QList<int>{}
        << QStringList{};
    QTest::newRow("esc in idle clears the selection")
        << Qt::NoButton << QPoint() << int(Qt::Key_Escape) << all << QList<int>{} << links;
    QTest::newRow("other key does nothing")
        << Qt::NoButton << QPoint() << int(Qt::Key_A) << all << QList<int>{1, 2} << links;
    // The last three rows press a button first and keep it down: during a map drag, a band or a
    // held point the keys must do nothing.
    QTest::newRow("del while dragging the map")
        << Qt::RightButton << QPoint(500, 500) << int(Qt::Key_Delete) << all << QList<int>{1, 2}
        << links;
    QTest::newRow("del while selecting") << Qt::LeftButton << QPoint(500, 500)
                                         << int(Qt::Key_Delete) << all << QList<int>{1, 2} << links;
    QTest::newRow("esc while holding a point")
        << Qt::LeftButton << QPoint(300, 100) << int(Qt::Key_Escape) << all << QList<int>{1, 2}
        << links;
}

void tst_MouseStateMachine::keys()
{
    QFETCH(Qt::MouseButton, heldButton);
    QFETCH(QPoint, pressPos);
    QFETCH(int, keyCode);
    QFETCH(QList<int>, expectedIds);
    QFETCH(QList<int>, expectedSelected);
    QFETCH(QStringList, expectedLinks);

    addPoint(QVector3D(100, 100, 0));
    addPoint(QVector3D(200, 100, 0));
    addPoint(QVector3D(300, 100, 0));
    addLinks(linkList({"1-2", "2-3"}));
    select({1, 2});
    QSignalSpy graphChanged(m_map.get(), &WorldMap::graphChanged);
    QSignalSpy selectionChanged(m_map.get(), &WorldMap::selectionChanged);

    if (heldButton != Qt::NoButton) {
        press(heldButton, pressPos);
    }
    key(keyCode);

    QList<int> ids;
    for (const auto& entry : database()->points()) {
        ids << entry.first;
    }
    QCOMPARE(ids, expectedIds);
    QCOMPARE(filePointCount(), expectedIds.size());
    QCOMPARE(selectedIds(), expectedSelected);
    QCOMPARE(memoryLinks(), expectedLinks);
    QCOMPARE(fileLinks(), expectedLinks);
    // A key that does something is announced by exactly one of the two signals, not by both. With
    // a button held, or for the letter key, neither may come.
    const bool handled = heldButton == Qt::NoButton && keyCode != Qt::Key_A;
    QCOMPARE(graphChanged.count() + selectionChanged.count(), handled ? 1 : 0);

    if (heldButton != Qt::NoButton) {
        release(heldButton, pressPos);
    }
}

void tst_MouseStateMachine::deleteKeyAnnouncesRemovedLinks()
{
    addPoint(QVector3D(100, 100, 0));
    addPoint(QVector3D(200, 100, 0));
    addPoint(QVector3D(300, 100, 0));
    addLinks(linkList({"1-2", "2-3"}));
    select({1, 2});
    // The dock tables hold plain pointers to links and are rebuilt on every
    // announcement; after a delete they must hear of it at once.
    QStringList linksWhenAnnounced;
    // Reads the links from inside the signal. Looking only after key() has returned could not tell
    // whether the links were gone already when the listeners heard of it.
    connect(m_map.get(), &WorldMap::graphChanged, this,
            [&] { linksWhenAnnounced = memoryLinks(); });
    QSignalSpy announced(m_map.get(), &WorldMap::graphChanged);

    key(Qt::Key_Delete);

    QCOMPARE(announced.count(), 1);
    QCOMPARE(linksWhenAnnounced, QStringList());
    QCOMPARE(int(database()->points().size()), 1);
}

void tst_MouseStateMachine::changesAreAnnounced_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("selectedWhenAnnounced");
    QTest::addColumn<QStringList>("linksWhenAnnounced");

    // Points 1 (100, 100), 2 (200, 100), 3 (300, 100); 1-2 and 2-3 linked;
    // 1 selected.
    QTest::newRow("Esc clears the selection")
        << QStringLiteral("escape") << QList<int>() << linkList({"1-2", "2-3"});
    QTest::newRow("double click adds the new selection")
        << QStringLiteral("double click") << QList<int>{4} << linkList({"1-2", "2-3"});
    QTest::newRow("recorded point is the new selection")
        << QStringLiteral("recorded point") << QList<int>{4} << linkList({"1-2", "2-3"});
    // The selection is still point 1 at this moment, because the clicked point is selected only by
    // the release, which this gesture leaves out.
    QTest::newRow("remove mode unlinks at the press")
        << QStringLiteral("remove mode press") << QList<int>{1} << linkList({"2-3"});
    QTest::newRow("Shift unlinks at the press")
        << QStringLiteral("shift press") << QList<int>{1} << linkList({"2-3"});
}

void tst_MouseStateMachine::changesAreAnnounced()
{
    // The dock tables list the selection and hold plain pointers to links;
    // they are rebuilt on every announcement, so each change that alters the
    // selection or frees links is announced before the gesture's handler
    // returns, with the change already made.
    QFETCH(QString, gesture);
    QFETCH(QList<int>, selectedWhenAnnounced);
    QFETCH(QStringList, linksWhenAnnounced);

    addPoint(QVector3D(100, 100, 0));
    addPoint(QVector3D(200, 100, 0));
    addPoint(QVector3D(300, 100, 0));
    addLinks(linkList({"1-2", "2-3"}));
    select({1});
    QList<int> selected;
    QStringList links;
    int announcements = 0;
    // Every announcement overwrites what the one before recorded. The checks at the end thus look
    // at the last one, which must find the change complete.
    const auto record = [&] {
        ++announcements;
        selected = selectedIds();
        links = memoryLinks();
    };
    connect(m_map.get(), &WorldMap::graphChanged, this, record);
    connect(m_map.get(), &WorldMap::selectionChanged, this, record);

    if (gesture == QLatin1String("escape")) {
        key(Qt::Key_Escape);
    } else if (gesture == QLatin1String("double click")) {
        doubleClick(QPoint(500, 400));
    } else if (gesture == QLatin1String("recorded point")) {
        m_machine->addPointSimple(500, 400, 0);
    } else if (gesture == QLatin1String("remove mode press")) {
        setLinkMode(LinkMode::Remove);
        press(Qt::LeftButton, QPoint(200, 100));
    } else {
        press(Qt::LeftButton, QPoint(200, 100), Qt::ShiftModifier);
    }

    // Without this check a gesture that announces nothing would be reported as a wrong selection
    // or, where the expected list is empty, could even pass that comparison.
    QVERIFY(announcements > 0);
    QCOMPARE(selected, selectedWhenAnnounced);
    QCOMPARE(links, linksWhenAnnounced);
}

void tst_MouseStateMachine::withoutDatabase()
{
    addPoint(QVector3D(100, 100, 0));
    // An empty path leaves the map without a database, so database() is null from here on and the
    // helpers that use it, such as selectedIds(), must not be called.
    m_map->setDatabasePath(QString());
    QVERIFY(!database());
    QSignalSpy selectionMode(m_machine.get(), &MouseStateMachine::selectionModeStarted);
    QSignalSpy selected(m_machine.get(), &MouseStateMachine::objectSelected);
    QSignalSpy graphChanged(m_map.get(), &WorldMap::graphChanged);
    QSignalSpy selectionChanged(m_map.get(), &WorldMap::selectionChanged);
    QSignalSpy band(m_machine.get(), &MouseStateMachine::selectionChanged);

    // A point lay here before the database was closed. With nothing left to hit, the press starts
    // a band just as on empty ground, and the band is still drawn.
    press(Qt::LeftButton, QPoint(100, 100));
    QCOMPARE(selectionMode.count(), 1);
    QCOMPARE(selected.count(), 0);
    dragTo(QPoint(150, 150));
    QCOMPARE(band.count(), 2);
    release(Qt::LeftButton, QPoint(150, 150));

    // The message is written before the missing database matters, so it comes here too and has to
    // be announced as in the other double-click tests.
    QTest::ignoreMessage(QtDebugMsg, "double click");
    doubleClick(QPoint(300, 300));
    key(Qt::Key_Delete);
    key(Qt::Key_Escape);
    m_machine->addPointSimple(10, 10, 0);
    QCOMPARE(graphChanged.count(), 0);
    QCOMPARE(selectionChanged.count(), 0);
}

QTEST_MAIN(tst_MouseStateMachine)
#include "tst_mousestatemachine.moc"
