/*
 * Checks that edits of a route file can be undone and redone exactly, that a step which cannot be
 * applied is dropped while the file and the earlier steps stay as they were, and that opening a
 * file can leave a safety copy. init() gives each test its own folder, fixture file, map and mouse
 * machine. perform() makes an edit, tables() takes the file's rows before and after it, and
 * mirrors() compares the open database in memory with the file. Other tests cover the names of
 * steps, the questions asked before big edits and the copies themselves.
 */
#include "app/translations.h"
#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"
#include "database/gpsdatabase.h"
#include "database/safetycopy.h"
#include "support/faultyvfs.h"
#include "support/routefilecheck.h"
#include "support/testenvironment.h"
#include "view/mousestatemachine.h"
#include "world/routeeditcommand.h"
#include "world/routehistory.h"
#include "world/worldmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

namespace {

// The program's schema with rows as other programs write them: coordinates
// with fractions and as text, names of every kind, non-default radius and
// temp_point, a one-way link, two rows joining points 3 and 4 in opposite
// directions, and a temp_link.
const char Fixture[] =
    "CREATE TABLE point ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, x REAL, y REAL, z REAL, "
    "name VARCHAR, radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT NULL DEFAULT (0));"
    "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, start_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, end_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, one_way INTEGER NOT NULL "
    "DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0));"
    "INSERT INTO point VALUES (1, 10.6, -20.5, 3.25, 'gate', 2.5, 1);"
    "INSERT INTO point VALUES (2, 100, 200, 0, NULL, 0, 0);"
    "INSERT INTO point VALUES (3, 300.75, 400.125, -7.5, 'Мост', 11.25, 3);"
    "INSERT INTO point VALUES (4, 500, 600, 5, '', 0, 0);"
    "INSERT INTO point VALUES (5, 700, 800, 9, 'tower', 1, 0);"
    "INSERT INTO point VALUES (4294967297, 900, 950, 1, 'far', 0, 7);"
    "INSERT INTO link VALUES (1, 1, 2, 0, 0);"
    "INSERT INTO link VALUES (2, 2, 3, 1, 5);"
    "INSERT INTO link VALUES (3, 3, 4, 1, 0);"
    "INSERT INTO link VALUES (7, 4, 3, 1, 2);"
    "INSERT INTO link VALUES (8, 5, 4294967297, 0, 0);"
    "INSERT INTO link VALUES (9, 1, 5, 0, 0);";

// Runs sql over a connection of its own, so tests also use it to play another program changing the
// open file. The file is created when missing. sqlite3_exec stops at the first failing statement
// and keeps the effect of those before it, unless sql opens a transaction; the error is printed
// and false returned.
bool exec(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    char* error = nullptr;
    const bool ok =
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), error);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// Both tables' full content.
QStringList tables(const QString& path)
{
    // The separator keeps the end of one table apart from the start of the next. Being in every
    // result, it cancels out when sizes are compared.
    return RouteFileCheck::tableRows(path, QStringLiteral("point"))
           + QStringList{QStringLiteral("--")}
           + RouteFileCheck::tableRows(path, QStringLiteral("link"));
}

// Answers every message box that shows with answer and counts them.
class Answerer : public QObject
{
public:
    // A message box run with exec() blocks its caller but keeps handling events, so a timer
    // started beforehand can still press the button. The object has to exist before the call that
    // asks, and the end of its scope ends the answering. The box must offer the chosen button.
    explicit Answerer(QMessageBox::StandardButton answer)
        : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // A box once clicked is hidden, so a later tick does not count it again.
                if (box && box->isVisible()) {
                    ++asked;
                    box->button(m_answer)->click();
                }
            }
        });
        m_timer.start(10);
    }
    int asked = 0;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// One value for each edit perform() can make. The data tables and the long sequence name edits by
// these values, so a new one needs its case there and its row in eachEditUndoneAndRedone_data().
enum class Action {
    AddPoint,
    AddPointWithLinks,
    MovePoint,
    SetCoordinate,
    Rename,
    DeletePoints,
    DeleteLinks,
    LinkAll,
    AddTwoWayLink,
    AddOneWayLink,
    RemoveLink,
    ShiftToggle,
    RecordPoint,
    AddPointAtCharacter
};

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(FaultyVfs::Fault)

class TestRouteHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachEditUndoneAndRedone_data();
    void eachEditUndoneAndRedone();
    void newLinksOfAnyColumnTypes_data();
    void newLinksOfAnyColumnTypes();
    void orphanDeletionAtOpen();
    void longSequenceUndoneToStart();
    void rowChangedByAnotherProgram_data();
    void rowChangedByAnotherProgram();
    void failedWriteDuringUndo_data();
    void failedWriteDuringUndo();
    void historyBelongsToTheOpenDatabase();
    void stepNamesInBothLanguages();
    void confirmationThresholds_data();
    void confirmationThresholds();
    void safetyCopies();
    void safetyCopySkippedForLargeFiles();
    void safetyCopyReadsBeforeWriting();

private:
    void open(const QString& path);
    // Asked of the map at each call because opening another path replaces the database. Null when
    // none is open.
    GpsDatabase* db() const { return m_map->database(); }
    QUndoStack* stack() const { return m_map->history()->stack(); }
    // at() throws for an id that is gone, so callers have to know that the point exists.
    std::shared_ptr<GpsPoint> point(PointId id) const { return db()->points().at(id); }
    void select(std::initializer_list<PointId> ids);
    void perform(Action action);
    // Empty when the database in memory and the file at m_path agree; m_path therefore has to
    // follow the file that is open.
    QString mirrors() const { return RouteFileCheck::differences(*db(), m_path); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<WorldMap> m_map;
    // Made with a plain pointer to m_map and declared after it, so that it is destroyed first.
    std::unique_ptr<MouseStateMachine> m_machine;
};

void TestRouteHistory::initTestCase()
{
    TestEnvironment::prepare();
    FaultyVfs::install();
}

void TestRouteHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("route.db3"));
    QVERIFY(exec(m_path, QString::fromUtf8(Fixture)));
    m_map = std::make_unique<WorldMap>();
    // Set before the open below, which already makes the first copy; the copies then go with the
    // test's folder.
    m_map->setSafetyCopyFolder(m_dir->filePath(QStringLiteral("copies")));
    m_machine = std::make_unique<MouseStateMachine>(m_map.get());
    // Without this connection a recorded point would be announced but not written.
    connect(m_map.get(), &WorldMap::pointAdded, m_machine.get(),
            &MouseStateMachine::addPointSimple);
    open(m_path);
}

void TestRouteHistory::cleanup()
{
    // Disarmed first, since a fault left on would also hit the next test. The machine goes before
    // the map it points to, and the map before the folder holding its file.
    FaultyVfs::clear();
    m_machine.reset();
    m_map.reset();
    m_dir.reset();
}

void TestRouteHistory::open(const QString& path)
{
    m_map->setDatabasePath(path);
    // A failed check here or in perform() is recorded but returns only from the helper; the
    // calling test goes on to its next line.
    QVERIFY(db());
}

void TestRouteHistory::select(std::initializer_list<PointId> ids)
{
    db()->clearSelection();
    for (PointId id : ids)
        db()->setPointSelected(point(id).get(), true);
}

// Each edit the way the window makes it: the same calls and transactions.
void TestRouteHistory::perform(Action action)
{
    switch (action) {
    case Action::AddPoint:
        m_machine->addPointSimple(-15, 25, 4);
        break;
    case Action::AddPointWithLinks:
        select({2, 5});
        m_machine->setAddUnidirectionalLinkOption(true);
        m_machine->addPointSimple(-15, 25, 4);
        break;
    case Action::MovePoint:
        QVERIFY(db()->movePoint(point(1), 55, -66));
        break;
    case Action::SetCoordinate:
        QVERIFY(db()->setPointCoordinate(point(3), GpsDatabase::Axis::Z, -12.9));
        break;
    case Action::Rename:
        QVERIFY(db()->renamePoint(point(3), QStringLiteral("новое имя")));
        break;
    case Action::DeletePoints:
        // Links 2, 3, 7 and 8 end at one of these points and have to go and come back with them.
        select({3, 4, 4294967297});
        m_map->removeSelectedObjects();
        break;
    case Action::DeleteLinks:
        // Every fixture link but 1 touches point 3 or 5: rows 2, 3, 7, 8 and 9, the five of the
        // step's name.
        select({3, 5});
        m_map->removeSelectedObjectsLink();
        break;
    case Action::LinkAll:
        // Four points have six pairs. 1-2, 2-3 and 3-4 are already linked in the fixture, which
        // leaves 1-3, 1-4 and 2-4: three new links.
        select({1, 2, 3, 4});
        m_map->linkAllSelectedObjects();
        break;
    case Action::AddTwoWayLink:
    case Action::AddOneWayLink:
        select({2, 4});
        // The transaction makes both links one step in the history.
        db()->beginTransaction();
        for (PointId id : {2, 4})
            db()->addLink(point(id).get(), point(5).get(), action == Action::AddOneWayLink);
        db()->commitTransaction();
        break;
    case Action::RemoveLink:
        select({4});
        db()->beginTransaction();
        // One call removes rows 3 and 7, which join the same two points in opposite directions.
        db()->removeLinkBetween(point(4).get(), point(3).get());
        db()->commitTransaction();
        break;
    case Action::ShiftToggle:
        select({1, 4});
        db()->beginTransaction();
        for (PointId id : {1, 4}) {
            // In the fixture point 1 has link 1 to point 2 and loses it, while 4 has none and gets
            // one. As the step both removes and adds, its name gives no count.
            if (point(id)->hasLinkTo(point(2).get()))
                db()->removeLinkBetween(point(id).get(), point(2).get());
            else
                db()->addLink(point(id).get(), point(2).get(), false);
        }
        db()->commitTransaction();
        break;
    case Action::RecordPoint: {
        ZelvarObjectInfo info;
        info.objId = 42;
        // The character has to be known before it is chosen, and recording has to be on before it
        // moves: the move is what records the point.
        m_map->updateGameObjectInfo(info);
        m_map->setObjectToRecord(0);
        m_map->setAddPointOnFollowedObject(true);
        ZelvarObjectMovingInfo moving;
        moving.objId = 42;
        moving.x = 1234;
        moving.y = -4321;
        moving.z = 17;
        m_map->updateGameObjectMoving(moving);
        break;
    }
    case Action::AddPointAtCharacter: {
        ZelvarObjectInfo info;
        info.objId = 42;
        // No move is sent here; the point is placed where the character was last reported.
        info.x = 77;
        info.y = 88;
        info.z = 99;
        m_map->updateGameObjectInfo(info);
        m_map->setObjectToRecord(0);
        m_map->addSimplePointOnSelectedObject();
        break;
    }
    }
}

void TestRouteHistory::eachEditUndoneAndRedone_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("step");
    // No translation is installed here, so these are the source texts with a single plural form:
    // "удалить 3 точек" where the Russian translation says "удалить 3 точки". 4294967298 is the id
    // after the fixture's largest, as AUTOINCREMENT gives it.
    QTest::newRow("add point") << Action::AddPoint << QStringLiteral("добавить точку 4294967298");
    QTest::newRow("add point linked from the selection")
        << Action::AddPointWithLinks << QStringLiteral("добавить точку 4294967298");
    QTest::newRow("move by drag") << Action::MovePoint << QStringLiteral("переместить точку 1");
    QTest::newRow("coordinate in the table")
        << Action::SetCoordinate << QStringLiteral("изменить координату точки 3");
    QTest::newRow("name in the table") << Action::Rename << QStringLiteral("переименовать точку 3");
    QTest::newRow("delete points with their links")
        << Action::DeletePoints << QStringLiteral("удалить 3 точек");
    QTest::newRow("delete links of the selection")
        << Action::DeleteLinks << QStringLiteral("удалить 5 связей");
    QTest::newRow("link all") << Action::LinkAll << QStringLiteral("связать все: 3 связей");
    QTest::newRow("click in two-way mode")
        << Action::AddTwoWayLink << QStringLiteral("добавить 2 связей");
    QTest::newRow("click in one-way mode")
        << Action::AddOneWayLink << QStringLiteral("добавить 2 связей");
    QTest::newRow("click in remove mode")
        << Action::RemoveLink << QStringLiteral("удалить 2 связей");
    QTest::newRow("Shift click") << Action::ShiftToggle << QStringLiteral("изменить связи");
    QTest::newRow("recorded point") << Action::RecordPoint << QStringLiteral("записать 1 точек");
    QTest::newRow("Ctrl+A") << Action::AddPointAtCharacter
                            << QStringLiteral("добавить точку 4294967298 у персонажа");
}

void TestRouteHistory::eachEditUndoneAndRedone()
{
    QFETCH(Action, action);
    QFETCH(QString, step);
    const QStringList before = tables(m_path);
    perform(action);
    const QStringList after = tables(m_path);
    // An edit that changed nothing would pass the file comparisons below.
    QVERIFY(after != before);
    QCOMPARE(mirrors(), QString());
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(stack()->undoText(), step);

    // The second round shows that a redo leaves the step ready for another undo, with ids and
    // values unchanged. The count stays 1, so undo and redo do not enter the history as edits
    // themselves.
    for (int round = 0; round < 2; ++round) {
        m_map->history()->undo();
        QCOMPARE(tables(m_path), before);
        QCOMPARE(mirrors(), QString());
        QCOMPARE(stack()->count(), 1);
        QVERIFY(!stack()->canUndo());
        m_map->history()->redo();
        QCOMPARE(tables(m_path), after);
        QCOMPARE(mirrors(), QString());
        QVERIFY(stack()->canUndo());
    }
}

void TestRouteHistory::newLinksOfAnyColumnTypes_data()
{
    QTest::addColumn<QString>("columns"); // of table link after its id

    QTest::newRow("the program's own") << QStringLiteral(
        "start_point_id INTEGER NOT NULL, end_point_id INTEGER NOT NULL, one_way INTEGER NOT "
        "NULL DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0)");
    // Column affinity decides what SQLite stores: a 0 written to a REAL column reads back as 0.0,
    // and one written to a TEXT column as '0'. A step that kept the numbers as passed in would not
    // match its own rows.
    QTest::newRow("reals") << QStringLiteral(
        "start_point_id INTEGER, end_point_id INTEGER, one_way REAL, temp_link REAL");
    QTest::newRow("text and no type")
        << QStringLiteral("start_point_id, end_point_id, one_way TEXT, temp_link TEXT");
}

// New link rows are kept for the undo history as the file stores them,
// whatever types the file's columns give the numbers written: linking all
// is undone and redone exactly.
void TestRouteHistory::newLinksOfAnyColumnTypes()
{
    QFETCH(QString, columns);

    const QString path = m_dir->filePath(QStringLiteral("types.db3"));
    QVERIFY(exec(path, QStringLiteral("CREATE TABLE point (id INTEGER NOT NULL PRIMARY KEY "
                                      "AUTOINCREMENT, x REAL, y REAL, z REAL, name VARCHAR, "
                                      "radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT "
                                      "NULL DEFAULT (0));"
                                      "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "%1);"
                                      "INSERT INTO point (x, y, z) VALUES (0, 0, 0), (10, 0, 0), "
                                      "(20, 0, 0), (30, 0, 0);")
                           .arg(columns)));
    m_path = path;
    open(path);
    const QStringList before = tables(path);
    select({1, 2, 3, 4});
    m_map->linkAllSelectedObjects();
    const QStringList after = tables(path);
    // Four points without links give 4 * 3 / 2 = 6 new rows.
    QCOMPARE(after.size(), before.size() + 6);
    QCOMPARE(mirrors(), QString());
    for (int round = 0; round < 2; ++round) {
        m_map->history()->undo();
        QCOMPARE(tables(path), before);
        QCOMPARE(mirrors(), QString());
        m_map->history()->redo();
        QCOMPARE(tables(path), after);
        QCOMPARE(mirrors(), QString());
    }
}

void TestRouteHistory::orphanDeletionAtOpen()
{
    const QString path = m_dir->filePath(QStringLiteral("orphans.db3"));
    // Points 97, 98 and 99 do not exist: link 20 lacks its end and link 21 both ends.
    QVERIFY(exec(path, QString::fromUtf8(Fixture)
                           + QStringLiteral("INSERT INTO link VALUES (20, 1, 99, 1, 4);"
                                            "INSERT INTO link VALUES (21, 98, 97, 0, 0);")));
    const QStringList before = tables(path);
    {
        Answerer yes(QMessageBox::Yes);
        m_path = path;
        open(path);
        QCOMPARE(yes.asked, 1);
    }
    const QStringList after = tables(path);
    QCOMPARE(after.size(), before.size() - 2);
    // The safety copy shows the file before the orphans went.
    QCOMPARE(tables(SafetyCopy::copiesOf(path, m_map->safetyCopyFolder()).last()), before);
    // The removal of orphans is a step like a user's edit, and the only one: the history starts
    // anew with the file.
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(stack()->undoText(), QStringLiteral("удалить 2 сиротливых связей"));

    m_map->history()->undo();
    QCOMPARE(tables(path), before);
    QCOMPARE(mirrors(), QString());
    // The orphan row is back with its point: deleting the point takes it
    // along again.
    select({1});
    m_map->removeSelectedObjects();
    // "int:20|" stands for the id of link 20 in the rows that tables() returns.
    QVERIFY(!tables(path).join(QLatin1Char('\n')).contains(QStringLiteral("int:20|")));
    m_map->history()->undo();
    QCOMPARE(tables(path), before);
    m_map->history()->redo();
    m_map->history()->undo();
    QCOMPARE(tables(path), before);
    QCOMPARE(mirrors(), QString());
}

void TestRouteHistory::longSequenceUndoneToStart()
{
    const QStringList start = tables(m_path);
    const QList<Action> sequence = {Action::AddPoint,
                                    Action::MovePoint,
                                    Action::LinkAll,
                                    Action::Rename,
                                    Action::ShiftToggle,
                                    Action::DeleteLinks,
                                    Action::AddPoint,
                                    Action::SetCoordinate,
                                    Action::RecordPoint,
                                    Action::AddOneWayLink,
                                    Action::RemoveLink,
                                    Action::DeletePoints,
                                    Action::AddPointWithLinks,
                                    Action::LinkAll,
                                    Action::AddPointAtCharacter};
    // Holds the file before the first step and after each one, so its last entry is the state now
    // and the one before it is what the next undo must give.
    QList<QStringList> states{start};
    for (Action action : sequence) {
        // Points the next action needs may have gone; those actions are
        // skipped, as a user could not make them either.
        bool available = true;
        // Once DeletePoints has run, 3 and 4 are gone, so AddPointWithLinks and the second LinkAll
        // are passed over. The point 4294967297 is not checked, as only DeletePoints uses it and
        // runs once.
        for (PointId id : {1, 2, 3, 4, 5})
            available = available && db()->points().count(id);
        if (!available && action != Action::AddPoint && action != Action::RecordPoint
            && action != Action::AddPointAtCharacter)
            continue;
        const int steps = stack()->count();
        perform(action);
        // A state is kept only when the edit made a step. RemoveLink has nothing to remove here,
        // as DeleteLinks has already taken both rows between 3 and 4.
        if (stack()->count() > steps)
            states << tables(m_path);
        QCOMPARE(mirrors(), QString());
    }
    // Guards against so many edits being skipped that the test would mean little.
    QVERIFY(stack()->count() >= 10);
    while (stack()->canUndo()) {
        // The current state goes first, which leaves the one expected after the undo.
        states.removeLast();
        m_map->history()->undo();
        QCOMPARE(tables(m_path), states.last());
        QCOMPARE(mirrors(), QString());
    }
    QCOMPARE(tables(m_path), start);
    // And all of it again.
    while (stack()->canRedo())
        m_map->history()->redo();
    QCOMPARE(mirrors(), QString());
    QCOMPARE(stack()->index(), stack()->count());
}

void TestRouteHistory::rowChangedByAnotherProgram_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("otherProgram");
    QTest::addColumn<bool>("undo");
    QTest::newRow("renamed point renamed again")
        << Action::Rename << QStringLiteral("UPDATE point SET name = 'bot' WHERE id = 3") << true;
    // The move sets no radius, yet its undo is refused: a change elsewhere in the row counts too,
    // not just one in the edited columns.
    QTest::newRow("moved point's radius changed")
        << Action::MovePoint << QStringLiteral("UPDATE point SET radius = 9 WHERE id = 1") << true;
    QTest::newRow("added point deleted")
        << Action::AddPoint << QStringLiteral("DELETE FROM point WHERE id = 4294967298") << true;
    // Undo would have to insert point 3 again, but its id is in use.
    QTest::newRow("deleted point's id taken")
        << Action::DeletePoints
        << QStringLiteral("INSERT INTO point VALUES (3, 1, 2, 3, 'bot', 0, 0)") << true;
    // After the undo, rows 3 and 7 are both back; the other program then takes 7, so the redo does
    // not find all it has to remove.
    QTest::newRow("removed link row back before redo")
        << Action::RemoveLink << QStringLiteral("DELETE FROM link WHERE id = 7") << false;
}

void TestRouteHistory::rowChangedByAnotherProgram()
{
    QFETCH(Action, action);
    QFETCH(QString, otherProgram);
    QFETCH(bool, undo);
    // An earlier step, which must stay usable.
    QVERIFY(db()->renamePoint(point(5), QStringLiteral("first")));
    const QStringList start = tables(m_path);
    perform(action);
    if (!undo)
        m_map->history()->undo();
    QSignalSpy failures(m_map.get(), &WorldMap::databaseEditFailed);
    QVERIFY(exec(m_path, otherProgram));
    const QStringList changed = tables(m_path);
    if (undo)
        m_map->history()->undo();
    else
        m_map->history()->redo();
    QCOMPARE(failures.count(), 1);
    const QString message = failures.at(0).at(0).toString();
    QVERIFY2(message.contains(QStringLiteral("изменена другой программой"))
                 && message.contains(QStringLiteral("убран из истории")),
             qPrintable(message));
    // Nothing applied: the file as the other program left it, and memory
    // read up to it before the step was tried.
    QCOMPARE(tables(m_path), changed);
    QCOMPARE(mirrors(), QString());
    // The step is gone; the earlier one still undoes.
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(stack()->undoText(), QStringLiteral("переименовать точку 5"));
    if (undo) {
        m_map->history()->undo();
        QCOMPARE(failures.count(), 1);
        QVERIFY(!tables(m_path).join(QLatin1Char('\n')).contains(QStringLiteral("text:first")));
    }
}

void TestRouteHistory::failedWriteDuringUndo_data()
{
    QTest::addColumn<FaultyVfs::Fault>("fault");
    QTest::newRow("disk full") << FaultyVfs::Fault::DiskFull;
    QTest::newRow("write error at commit") << FaultyVfs::Fault::CommitWriteError;
    QTest::newRow("sync error") << FaultyVfs::Fault::SyncError;
}

void TestRouteHistory::failedWriteDuringUndo()
{
    QFETCH(FaultyVfs::Fault, fault);
    QVERIFY(db()->renamePoint(point(5), QStringLiteral("first")));
    const QStringList renamed = tables(m_path);
    perform(Action::DeletePoints);
    const QStringList deleted = tables(m_path);
    // Both sides are kept: the failed undo must leave the file as it was after the deletion and
    // the memory identical to this dump.
    const QString memory = RouteFileCheck::dump(*db());
    QSignalSpy failures(m_map.get(), &WorldMap::databaseEditFailed);

    FaultyVfs::arm(fault, m_path);
    m_map->history()->undo();
    // Disarmed before the checks, which read the same file. failures() still tells afterwards that
    // the fault was met, without which the test would prove nothing.
    FaultyVfs::clear();
    QVERIFY(FaultyVfs::failures() > 0);
    QCOMPARE(failures.count(), 1);
    QVERIFY2(failures.at(0).at(0).toString().contains(QStringLiteral("убран из истории")),
             qPrintable(failures.at(0).at(0).toString()));
    QCOMPARE(tables(m_path), deleted);
    QCOMPARE(mirrors(), QString());
    QCOMPARE(RouteFileCheck::dump(*db()), memory);
    // Only the failed step is gone.
    QCOMPARE(stack()->count(), 1);
    QCOMPARE(stack()->undoText(), QStringLiteral("переименовать точку 5"));
    m_map->history()->undo();
    QCOMPARE(mirrors(), QString());
    QVERIFY(!tables(m_path).join(QLatin1Char('\n')).contains(QStringLiteral("text:first")));
    m_map->history()->redo();
    QCOMPARE(tables(m_path), deleted);
    QVERIFY(renamed != deleted);
}

void TestRouteHistory::historyBelongsToTheOpenDatabase()
{
    perform(Action::AddPoint);
    QCOMPARE(stack()->count(), 1);
    const QString other = m_dir->filePath(QStringLiteral("other.db3"));
    open(other);
    QCOMPARE(stack()->count(), 0);
    m_map->setDatabasePath(QString());
    QCOMPARE(stack()->count(), 0);
}

void TestRouteHistory::stepNamesInBothLanguages()
{
    RouteEdit edit;
    edit.setKind(RouteEdit::Kind::DeletePoints);
    // A row with a before state and no after state is a deleted one. The name counts these rows,
    // so three ids give "3 points".
    for (qint64 id : {1, 2, 3})
        edit.recordBefore(RouteEdit::Table::Point, id, RouteEdit::StoredRow{qlonglong(id)});
    for (qint64 id : {1, 2, 3})
        edit.recordAfter(RouteEdit::Table::Point, id, std::nullopt);
    Translations translations;
    translations.install(QStringLiteral("en"));
    QCOMPARE(RouteEditCommand::describe(edit), QStringLiteral("delete 3 points"));
    translations.install(QStringLiteral("ru"));
    // Russian needs different forms for 3 and 1, "точки" and "точку", so both are tried.
    QCOMPARE(RouteEditCommand::describe(edit), QStringLiteral("удалить 3 точки"));
    edit.clear();
    edit.setKind(RouteEdit::Kind::DeletePoints);
    edit.recordBefore(RouteEdit::Table::Point, 1, RouteEdit::StoredRow{qlonglong(1)});
    edit.recordAfter(RouteEdit::Table::Point, 1, std::nullopt);
    QCOMPARE(RouteEditCommand::describe(edit), QStringLiteral("удалить 1 точку"));
    translations.install(QStringLiteral("en"));
    QCOMPARE(RouteEditCommand::describe(edit), QStringLiteral("delete 1 point"));

    // Steps already made take the new language.
    translations.install(QStringLiteral("ru"));
    perform(Action::DeletePoints);
    QCOMPARE(stack()->undoText(), QStringLiteral("удалить 3 точки"));
    translations.install(QStringLiteral("en"));
    // QUndoCommand keeps its text as a plain string, so a language change reaches existing steps
    // only when the history renews them.
    m_map->history()->retranslate();
    QCOMPARE(stack()->undoText(), QStringLiteral("delete 3 points"));
}

void TestRouteHistory::confirmationThresholds_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("deleted");
    // The question comes only above the threshold, not at it. A setting of -1 stands for no stored
    // value, and asked is the number passed to the question, 0 when there was none. Where no
    // question is expected the answer is false, so a wrongly asked one would also stop the
    // deletion.
    QTest::newRow("20 of default 20: no question") << -1 << 20 << false << 0 << true;
    QTest::newRow("21 of default 20: asked, yes") << -1 << 21 << true << 21 << true;
    QTest::newRow("21 of default 20: asked, no") << -1 << 21 << false << 21 << false;
    QTest::newRow("setting 5: 6 asked") << 5 << 6 << false << 6 << false;
    QTest::newRow("setting 30: 21 not asked") << 30 << 21 << false << 0 << true;
}

void TestRouteHistory::confirmationThresholds()
{
    QFETCH(int, setting);
    QFETCH(int, selected);
    QFETCH(bool, answer);
    QFETCH(int, asked);
    QFETCH(bool, deleted);
    {
        // The end of the block destroys the QSettings object, which writes the value out before
        // the map needs it.
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        settings.beginGroup(QStringLiteral("Settings"));
        if (setting < 0)
            settings.remove(QStringLiteral("deleteQuestionPoints"));
        else
            settings.setValue(QStringLiteral("deleteQuestionPoints"), setting);
    }
    db()->beginTransaction();
    for (int i = 0; i < selected; ++i) {
        // Only the new points are selected, none of the fixture's six, so the number in the
        // question is exactly that of the row.
        const auto added = db()->addPoint(i, i, 0, QString());
        db()->setPointSelected(added.get(), true);
    }
    db()->commitTransaction();
    int question = 0;
    m_map->setDeleteConfirmation([&](int points) {
        question = points;
        return answer;
    });
    const size_t points = db()->points().size();
    m_map->removeSelectedObjects();
    QCOMPARE(question, asked);
    QCOMPARE(db()->points().size(), deleted ? points - size_t(selected) : points);

    // Linking all asks above its own threshold, with the number of links.
    qint64 links = 0;
    m_map->setLinkAllConfirmation([&](qint64 count) {
        links = count;
        return false;
    });
    // When the deletion was refused, its points still exist, and a selection left on them would
    // raise the number of links.
    db()->clearSelection();
    db()->beginTransaction();
    for (int i = 0; i < 51; ++i)
        db()->setPointSelected(db()->addPoint(i, -i, 0, QString()).get(), true);
    db()->commitTransaction();
    m_map->linkAllSelectedObjects();
    // 51 points have 51 * 50 / 2 = 1275 pairs, none of them linked yet.
    QCOMPARE(links, qint64(51 * 50 / 2));
}

void TestRouteHistory::safetyCopies()
{
    // init() opened the file once.
    const QString folder = m_map->safetyCopyFolder();
    QStringList copies = SafetyCopy::copiesOf(m_path, folder);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(tables(copies.first()), tables(m_path));
    QCOMPARE(QFileInfo(copies.first()).fileName().left(6), QStringLiteral("route_"));
    // Hides the member db() for the rest of this function.
    sqlite3* db = nullptr;
    QCOMPARE(
        sqlite3_open_v2(copies.first().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr);
    QCOMPARE(sqlite3_step(check), SQLITE_ROW);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))),
             QByteArray("ok"));
    sqlite3_finalize(check);
    sqlite3_close(db);

    // Each open adds one; the newest five stay, and the copy shows the file
    // as it was when opened.
    for (int i = 0; i < 6; ++i) {
        // The added point makes each copy differ from the one before, so the comparison shows that
        // the last in the list is the newest.
        perform(Action::AddPoint);
        const QStringList state = tables(m_path);
        open(m_path);
        copies = SafetyCopy::copiesOf(m_path, folder);
        QCOMPARE(tables(copies.last()), state);
    }
    // Seven were made with the one from init(), two more than are kept, so the oldest had to go.
    QCOMPARE(copies.size(), SafetyCopy::Kept);
    // Another file of the same name elsewhere keeps its own copies.
    QDir(m_dir->path()).mkdir(QStringLiteral("sub"));
    const QString other = m_dir->filePath(QStringLiteral("sub/route.db3"));
    QVERIFY(QFile::copy(m_path, other));
    open(other);
    QCOMPARE(SafetyCopy::copiesOf(other, folder).size(), 1);
    QCOMPARE(SafetyCopy::copiesOf(m_path, folder).size(), SafetyCopy::Kept);
}

void TestRouteHistory::safetyCopySkippedForLargeFiles()
{
    {
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        settings.beginGroup(QStringLiteral("Settings"));
        // With a limit of 0 MB the fixture is already too large.
        settings.setValue(QStringLiteral("safetyCopyLimitMB"), 0);
    }
    QSignalSpy notices(m_map.get(), &WorldMap::databaseNotice);
    open(m_path);
    {
        // Removed before the checks: a failed one returns from the function and would leave the
        // limit to later tests. It also means that the limit cannot be why the foreign file below
        // gets no copy.
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        settings.beginGroup(QStringLiteral("Settings"));
        settings.remove(QStringLiteral("safetyCopyLimitMB"));
    }
    QCOMPARE(notices.count(), 1);
    QVERIFY(notices.at(0).at(0).toString().contains(m_path));
    QCOMPARE(SafetyCopy::copiesOf(m_path, m_map->safetyCopyFolder()).size(), 1);
    // A file that is no route database leaves no copy.
    const QString foreign = m_dir->filePath(QStringLiteral("foreign.db3"));
    QVERIFY(exec(foreign, QStringLiteral("CREATE TABLE other (a);")));
    m_map->setDatabasePath(foreign);
    QVERIFY(!db());
    QCOMPARE(SafetyCopy::copiesOf(foreign, m_map->safetyCopyFolder()).size(), 0);
}

void TestRouteHistory::safetyCopyReadsBeforeWriting()
{
    // The opening store waits for the copy's read transaction only: the
    // copy's folder and file are made after it.
    const QString folder = m_dir->filePath(QStringLiteral("copies/new"));
    int calls = 0;
    // Starts as true so that the check below fails if the callback never looks.
    bool folderThen = true;
    QString path;
    QString message;
    QCOMPARE(SafetyCopy::make(m_path, folder, qint64(1) << 30, &path, &message,
                              [&] {
                                  ++calls;
                                  folderThen = QFileInfo::exists(folder);
                              }),
             SafetyCopy::Result::Made);
    QCOMPARE(calls, 1);
    QVERIFY(!folderThen);
    QCOMPARE(tables(path), tables(m_path));

    // A folder that cannot be made (a file stands in its way) is said so,
    // and the read is still reported started once.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QVERIFY(exec(blocker, QStringLiteral("CREATE TABLE other (a);")));
    // path still names the first copy at this point, so the check that it is empty shows that a
    // failure clears it.
    calls = 0;
    QCOMPARE(SafetyCopy::make(m_path, blocker + QStringLiteral("/copies"), qint64(1) << 30, &path,
                              &message, [&] { ++calls; }),
             SafetyCopy::Result::Failed);
    QCOMPARE(calls, 1);
    QVERIFY(path.isEmpty());
    QVERIFY(message.contains(blocker));
}

// QTEST_MAIN creates a QApplication in a program built with Qt Widgets, which the message boxes
// need.
QTEST_MAIN(TestRouteHistory)
#include "tst_routehistory.moc"
