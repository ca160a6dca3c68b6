/*
 * Drives GpsDatabase, a store that keeps route points and links in memory and in an SQLite file,
 * through opening, editing, selecting, reloading and failing, and compares memory with the file
 * afterwards. A test writes its file with plain SQL through a Connection of its own, opens a store
 * on it, runs edits, and reads the file again through a Connection or RouteFileCheck. Expected
 * values come from the _data tables as short texts. State shared by the process is the
 * statementLog pointer, which the trace callback registered in initTestCase() reads, and the fault
 * armed in FaultyVfs. Both have to be reset before later statements run. init() gives each run a
 * new directory, so file names may repeat between tests.
 */
#include "database/gpsdatabase.h"

#include "app/translations.h"
#include "support/faultyvfs.h"
#include "support/questionanswerer.h"
#include "support/routefilecheck.h"
#include "support/routefixture.h"

#include "support/testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>

#include <climits>
#include <future>
#include <thread>

namespace {

// Compared character by character with what sqlite_master stores, so the spacing counts, even the
// blank after the opening bracket. There is no semicolon at the end because SQLite stores the
// statement without it; createRouteFile() adds one.
const QString PointSchema = QStringLiteral(
    "CREATE TABLE point ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, x REAL, y REAL, z REAL, "
    "name VARCHAR, radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT NULL DEFAULT (0))");
// SQLite enforces REFERENCES clauses just on connections that switch foreign keys on. Connection
// does not, which is what lets the fixtures insert links to points that do not exist.
const QString LinkSchema = QStringLiteral(
    "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, start_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, end_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, one_way INTEGER NOT NULL "
    "DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0))");

// Records every row change of the two tables, in order, in table oplog.
const char OperationLog[] =
    "CREATE TABLE oplog (seq INTEGER PRIMARY KEY, op TEXT);"
    "CREATE TRIGGER point_insert AFTER INSERT ON point BEGIN INSERT INTO oplog (op) VALUES ("
    "'point+ ' || new.id || ' ' || new.x || ' ' || new.y || ' ' || new.z || ' ' || quote(new.name)"
    " || ' ' || new.radius || ' ' || new.temp_point); END;"
    "CREATE TRIGGER point_update AFTER UPDATE ON point BEGIN INSERT INTO oplog (op) VALUES ("
    "'point= ' || new.id || ' ' || new.x || ' ' || new.y || ' ' || new.z || ' ' || quote(new.name)"
    "); END;"
    "CREATE TRIGGER point_delete AFTER DELETE ON point BEGIN INSERT INTO oplog (op) VALUES ("
    "'point- ' || old.id); END;"
    "CREATE TRIGGER link_insert AFTER INSERT ON link BEGIN INSERT INTO oplog (op) VALUES ("
    "'link+ ' || new.id || ' ' || new.start_point_id || ' ' || new.end_point_id || ' ' || "
    "new.one_way || ' ' || new.temp_link); END;"
    "CREATE TRIGGER link_delete AFTER DELETE ON link BEGIN INSERT INTO oplog (op) VALUES ("
    "'link- ' || old.id); END;";

// A connection of the test's own, apart from the store's.
class Connection
{
public:
    // Creates the file when it is missing. No busy timeout is set, so a statement of this
    // connection fails at once when another one holds the lock. The trace registered in
    // initTestCase() applies here as well: fixtures have to be written before a test starts
    // recording, or their statements would land in its log.
    explicit Connection(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // Closing rolls back a transaction that is still open and releases its locks. sqlite3_close()
    // refuses while a prepared statement is left, which is why rows() finalizes its own.
    ~Connection() { sqlite3_close(m_db); }
    // A copy would close the same handle a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the statements of sql in turn and stops at the first that fails; what earlier ones
    // committed stays. Result rows are dropped because no callback is given. After "BEGIN; SELECT
    // count(*) FROM point;" the transaction stays open and keeps its read lock, which the lock
    // tests use to play another program.
    bool exec(const QString& sql)
    {
        char* error = nullptr;
        const bool ok =
            sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), error);
        // On success error is still null, and sqlite3_free() accepts null, so both outcomes share
        // this line.
        sqlite3_free(error);
        return ok;
    }

    // Reads the rows of one statement, with values typed by how SQLite stored them rather than by
    // the declared column type. A statement that cannot be prepared gives a warning and an empty
    // list, so an empty result alone does not show that the table is empty.
    QList<QVariantList> rows(const QString& sql)
    {
        QList<QVariantList> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr)
            != SQLITE_OK) {
            qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    row << qlonglong(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(statement, i);
                    break;
                // An invalid QVariant keeps NULL apart from an empty text here, but column() turns
                // both into an empty string.
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                // Takes text, and blobs too. SQLite's buffer holds until the next step, so the
                // text is copied into a QString right away.
                default:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                }
            }
            result << row;
        }
        sqlite3_finalize(statement);
        return result;
    }

    // First column as text. Where the form of a number matters, the query joins it to a text in
    // SQL, as in x || ' ', so that SQLite writes a REAL as 1.0 and QVariant has no say in the
    // format.
    QStringList column(const QString& sql)
    {
        QStringList values;
        for (const QVariantList& row : rows(sql))
            values << row.value(0).toString();
        return values;
    }

private:
    sqlite3* m_db = nullptr;
};

// Creates a route database with the program's schema, then runs sql on it.
void createRouteFile(const QString& path, const QString& sql = QString())
{
    // The connection lives for this function alone, so the file is closed and unlocked when the
    // caller opens a store on it. A failing QVERIFY marks the test as failed but returns from this
    // helper, not from the test.
    Connection connection(path);
    QVERIFY(connection.exec(PointSchema + QLatin1Char(';') + LinkSchema + QLatin1Char(';') + sql));
}

using RouteFixture::texts;

// Comparing whole files is stricter than comparing rows: a write that leaves the rows equal still
// raises the counter in the header and shows up as a difference. A file that cannot be opened
// gives an empty array.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The file change counter of the database header, raised once by every
// committed write transaction.
quint32 commitCount(const QString& path)
{
    QFile file(path);
    // The counter is stored big-endian in the four bytes at offset 24, so 00 00 00 07 reads as 7.
    // Its absolute value depends on how the fixture was written; tests take it before and after
    // and look at the difference.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray bytes = file.read(4);
    // A file too short to have the header field, such as an empty one, counts as 0 commits.
    return bytes.size() == 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

// The ids in the order the store keeps them. If an object sits under a key that is not its own id,
// the single sentence returned equals no expected list, so the failing comparison names the broken
// entry.
QStringList pointIds(const GpsDatabase& db)
{
    QStringList ids;
    for (const auto& entry : db.points()) {
        if (entry.first != entry.second->id())
            return {QStringLiteral("key %1 holds id %2").arg(entry.first).arg(entry.second->id())};
        ids << QString::number(entry.first);
    }
    return ids;
}

// Each link as "id start end one_way", the shape of the file's rows below.
QStringList linkRows(const GpsDatabase& db)
{
    QStringList rows;
    for (const auto& entry : db.links()) {
        const GpsLink* link = entry.second.get();
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(entry.first)
                    .arg(link->start()->id())
                    .arg(link->end()->id())
                    .arg(link->isOneWay() ? 1 : 0);
    }
    return rows;
}

// Builds the same "id start end one_way" text in SQL. The two lists can be equal just for files
// without orphans, repeated pairs or one_way values above 1, because the store shows such rows
// differently: a row with one_way 2 ends in 2 here and in 0 in linkRows().
QStringList fileLinkRows(Connection& file)
{
    return file.column(QStringLiteral(
        "SELECT id || ' ' || start_point_id || ' ' || end_point_id || ' ' || one_way FROM link "
        "ORDER BY id;"));
}

// Every link of the store is listed by both of its points, once each, and
// every link a point lists is in the store.
int entriesOf(const GpsPoint* point, const GpsLink* link)
{
    const GpsPoint::LinkList links = point->links();
    return int(std::count(links.cbegin(), links.cend(), link));
}

// The ids the store lists as selected, in its order.
QList<PointId> selectedIds(const GpsDatabase& db)
{
    QList<PointId> ids;
    for (const auto& point : db.selectedPoints())
        ids << point->id();
    return ids;
}

// The store lists exactly its flagged points as selected, in id order.
bool selectionIsConsistent(const GpsDatabase& db)
{
    // Collected by walking the points in the store's order, so comparing the two lists checks the
    // order as well as the members. selectedCount() is checked beside them because it is a
    // separate answer of the store.
    QList<PointId> flagged;
    for (const auto& entry : db.points()) {
        if (entry.second->isSelected())
            flagged << entry.first;
    }
    return selectedIds(db) == flagged && db.selectedCount() == size_t(flagged.size());
}

// Walks the graph both ways. The first loop starts from the links and finds ends that are not in
// the store or do not list the link; the second starts from the points and finds entries left
// behind for a link that is gone. Neither would notice what the other finds. The selection is
// checked first.
bool graphIsConsistent(const GpsDatabase& db)
{
    if (!selectionIsConsistent(db))
        return false;
    for (const auto& entry : db.links()) {
        GpsLink* link = entry.second.get();
        if (db.points().count(link->start()->id()) == 0
            || db.points().count(link->end()->id()) == 0)
            return false;
        // A link from a point to itself is entered once as start and once as end, so that point
        // lists it twice; a link between two points appears once in each of their lists.
        const int expected = link->start() == link->end() ? 2 : 1;
        if (entriesOf(link->start(), link) != expected || entriesOf(link->end(), link) != expected)
            return false;
    }
    for (const auto& entry : db.points()) {
        for (GpsLink* link : entry.second->links()) {
            const auto it = db.links().find(link->id());
            // Compares the objects and not just the ids: a point that still lists an old link
            // object under an id now used by another one counts as broken.
            if (it == db.links().end() || it->second.get() != link)
                return false;
        }
    }
    return true;
}

// Every statement that the connections of this process run while a test
// records, as "text | points ... | links ..." with what the recorded store
// held in memory when the statement started. Statements of triggers and
// schema look-ups are left out.
struct StatementLog
{
    // Null while a store is being opened, since there is no finished object to ask yet; the
    // entries then hold the statement text without the memory part.
    const GpsDatabase* db = nullptr;
    QStringList entries;
};
// Null means that nothing is recorded. It points to a local variable of the test that records, so
// it has to be set back to null before that variable goes and before the test runs statements that
// do not belong in the log.
StatementLog* statementLog = nullptr;

// With three points and two links this gives "points 5 7 9 | links 1 2". With no links the text
// ends in "links " and its blank, which the expected rows spell out too.
QString memoryOf(const GpsDatabase& db)
{
    QStringList points;
    for (const auto& entry : db.points())
        points << QString::number(entry.first);
    QStringList links;
    for (const auto& entry : db.links())
        links << QString::number(entry.first);
    return QStringLiteral("points %1 | links %2")
        .arg(points.join(QLatin1Char(' ')), links.join(QLatin1Char(' ')));
}

// SQLite calls this when a statement starts, before it takes effect, so an INSERT is logged beside
// the memory from before it. The last argument is the SQL as it was prepared: bound values appear
// as question marks, while numbers written into the text stay visible.
int logStatement(unsigned, void*, void*, void* sql)
{
    if (!statementLog)
        return 0;
    QString text = QString::fromUtf8(static_cast<const char*>(sql)).trimmed();
    // For statements run by a trigger SQLite passes an SQL comment starting with two dashes
    // instead of their text.
    if (text.startsWith(QLatin1String("--")) || text.contains(QLatin1String("sqlite_master")))
        return 0;
    // The rows each edit reads for the undo history only read; the writes
    // and their order are what these tests follow.
    if (text.startsWith(QLatin1String("SELECT * FROM point WHERE id = ?"))
        || text.startsWith(QLatin1String("SELECT * FROM link WHERE id = ?")))
        return 0;
    // Neither does the look for other programs' changes before each edit.
    if (text == QLatin1String("PRAGMA data_version;"))
        return 0;
    // How a transaction is opened and closed is the store's own affair.
    if (text.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive))
        text = QStringLiteral("begin");
    else if (text.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)
             || text.startsWith(QLatin1String("END"), Qt::CaseInsensitive))
        text = QStringLiteral("commit");
    // Taken at this very moment, which makes the order of memory and file visible: the DELETE of
    // link 2 is logged with "links 1" if the store drops the link from memory first, and with
    // "links 1 2" if it does so later.
    if (statementLog->db)
        text += QStringLiteral(" | ") + memoryOf(*statementLog->db);
    statementLog->entries << text;
    return 0;
}

// Run by SQLite for every connection opened in this process, the store's
// included.
int traceConnection(sqlite3* connection, char**, const sqlite3_api_routines*)
{
    // Asks for statement starts and no other trace events. The context pointer stays null because
    // logStatement() finds its target through statementLog. Returning anything but SQLITE_OK would
    // make opening the connection fail.
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, logStatement, nullptr);
    return SQLITE_OK;
}

// Points 1 to 5, two of them at fractional positions; links 1-2, 2-3 (as
// two one-way rows, one each way), 3-4 one-way and 3-1; points 2, 3 and 4
// selected by the caller.
void createFaultFixture(const QString& path)
{
    // Ids follow from the insertion order: links are 1 to 5, and the next new point and the next
    // new link both get 6, which changesAreAnnounced() relies on. Rows 2 and 3 join the same pair
    // in opposite directions, so the store shows them as the one two-way link 2 and no link 3.
    // Point 2 loads as 11, -20, 3, since halves round upward.
    createRouteFile(
        path,
        QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (1, 0, 0, 0, 'a'),"
                       " (2, 10.6, -20.5, 3.25, 'b'), (3, 30, 0, 0, 'c'), (4, 40, 0, 0, NULL),"
                       " (5, 50, 50, 0, 'e');"
                       "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES"
                       " (1, 2, 0), (2, 3, 1), (3, 2, 1), (3, 4, 1), (3, 1, 0);"));
}

// What a change notification lists, as text.
QStringList describe(const GraphChange& change)
{
    const auto ids = [](const std::vector<qint64>& list) {
        QStringList texts;
        for (qint64 id : list)
            texts << QString::number(id);
        return texts.join(QLatin1Char(' '));
    };
    // The parts come in a fixed order, points before links, and empty lists are left out. Removing
    // point 3 of the fault fixture gives "points removed 3" and then "links removed 2 4 5"; a
    // change that lists nothing gives an empty list.
    QStringList parts;
    if (change.isEverything())
        parts << QStringLiteral("everything");
    const std::pair<const char*, const std::vector<qint64>*> lists[] = {
        {"points added", &change.pointsAdded()},     {"points moved", &change.pointsMoved()},
        {"points renamed", &change.pointsRenamed()}, {"points removed", &change.pointsRemoved()},
        {"links added", &change.linksAdded()},       {"links removed", &change.linksRemoved()}};
    for (const auto& list : lists) {
        if (!list.second->empty())
            parts << QLatin1String(list.first) + QLatin1Char(' ') + ids(*list.second);
    }
    return parts;
}

// Runs one of the named edits of the fault and notification tables on the
// fixture of createFaultFixture.
void runEdit(GpsDatabase& db, const QString& edit)
{
    // Returns the shared pointer by value, so the object outlives its removal from the store for
    // as long as the call runs. at() throws for an unknown id. That matters where runEdit() is
    // called twice, since the second run needs the ids that a failed first run had to bring back.
    const auto point = [&db](PointId id) { return db.points().at(id); };
    if (edit == QLatin1String("addPoint")) {
        db.addPoint(7, 8, 9, QStringLiteral("new"));
    } else if (edit == QLatin1String("addLink")) {
        // Points 1 and 4 are not linked in the fixture. A pair that is already linked would make
        // this call do nothing.
        db.addLink(point(1).get(), point(4).get(), true);
    } else if (edit == QLatin1String("renamePoint")) {
        db.renamePoint(point(2), QStringLiteral("renamed"));
    } else if (edit == QLatin1String("setPointCoordinate")) {
        // The coordinate is cut off toward zero, giving -10, whereas loading rounds to the nearest
        // whole number. The fraction is there so that memory and file could differ if just one
        // side dropped it.
        db.setPointCoordinate(point(2), GpsDatabase::Axis::X, -10.7);
    } else if (edit == QLatin1String("movePoint")) {
        db.movePoint(point(1), 5, 6);
    } else if (edit == QLatin1String("removeLink")) {
        // Link 2 stands for the file rows 2 and 3, so this one removal has two rows to delete.
        db.removeLink(db.links().at(2));
    } else if (edit == QLatin1String("removePoint")) {
        db.removePoint(point(3));
    } else if (edit == QLatin1String("removeSelectedPoints")) {
        db.removeSelectedPoints();
    } else if (edit == QLatin1String("removeLinksOfSelectedPoints")) {
        db.removeLinksOfSelectedPoints();
    } else if (edit == QLatin1String("linkAllSelectedPoints")) {
        // With points 2, 3 and 4 selected, 2-3 and 3-4 are linked already, the latter one-way,
        // which leaves 2-4 as the single new link.
        db.linkAllSelectedPoints();
    } else if (edit == QLatin1String("point with links")) {
        // As a double click or a recorded step adds a point.
        db.beginTransaction();
        // With points 2, 3 and 4 selected the new point is 6 and its links are 6, 7 and 8. The
        // selection moves from the old points to the new one inside the same transaction, so the
        // whole step has to give one change notification and one selection signal.
        const auto added = db.addPoint(60, 60, 0, QString());
        for (const auto& selected : db.selectedPoints()) {
            db.addLink(selected.get(), added.get(), false);
            db.setPointSelected(selected.get(), false);
        }
        db.setPointSelected(added.get(), true);
        db.commitTransaction();
    } else if (edit == QLatin1String("added and removed")) {
        db.beginTransaction();
        // The point and its link come and go within one transaction, so the net change is empty
        // and nothing is to be announced.
        const auto added = db.addPoint(60, 60, 0, QString());
        db.addLink(point(1).get(), added.get(), false);
        db.removePoint(added);
        db.commitTransaction();
    } else if (edit == QLatin1String("added and moved")) {
        db.beginTransaction();
        // Moving a point that is itself new in this transaction adds nothing to the announcement,
        // which lists it as added. The two renames of point 1 likewise end up as one entry.
        db.movePoint(db.addPoint(60, 60, 0, QString()), 61, 62);
        db.renamePoint(point(1), QStringLiteral("first"));
        db.renamePoint(point(1), QStringLiteral("again"));
        db.commitTransaction();
    } else if (edit == QLatin1String("selection only")) {
        db.clearSelection();
    } else {
        QFAIL("unknown edit");
    }
}

// Overwrites the first page of table's rows with noise, so that the schema
// still reads but a scan of the table fails.
void spoilTable(const QString& path, const QString& table)
{
    // Page numbers and page size are read through SQLite and the bytes are then overwritten
    // through QFile, past SQLite. The inner block closes the connection first, so it is not open
    // while the file changes under it.
    int rootPage = 0;
    int pageSize = 0;
    {
        Connection connection(path);
        rootPage =
            connection
                .column(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1';")
                            .arg(table))
                .value(0)
                .toInt();
        pageSize = connection.column(QStringLiteral("PRAGMA page_size;")).value(0).toInt();
    }
    // Page 1 holds the file header and the schema. Overwriting it would make the file fail
    // earlier, as no database, instead of while its rows are read.
    QVERIFY(rootPage > 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Pages count from 1, so page 3 of 4096 bytes starts at byte 8192. The cast makes the product
    // 64 bits wide.
    QVERIFY(file.seek(qint64(rootPage - 1) * pageSize));
    // A b-tree page starts with a byte for its type, and 0xEE is not one of the types SQLite
    // knows, so a scan stops here with an error.
    QCOMPARE(file.write(QByteArray(pageSize, char(0xEE))), qint64(pageSize));
}

// Tables without keys, as another program may write them: ids may repeat.
const char UnkeyedTables[] =
    "CREATE TABLE point (id INTEGER, x REAL, y REAL, z REAL, name VARCHAR);"
    "CREATE TABLE link (id INTEGER, start_point_id INTEGER, end_point_id INTEGER,"
    " one_way INTEGER);";

// Writes a route file of `points` points, far more rows than the store reads
// in one go: ids are step apart, every third point is named, and the links
// form a chain with one-way stretches, followed by rows the store does not
// show as links of their own (rows joining a linked pair in either
// direction, links of a point to itself, rows naming missing points) and a
// hub linked to every fiftieth point. pointId and linkId give the id column
// of row i (SQL over i), so that a test may repeat an id; unkeyed tables
// take them as given.
void createLargeRouteFile(const QString& path, int points, int step, bool keyed,
                          const QString& pointId = QStringLiteral("i * %1"),
                          const QString& linkId = QStringLiteral("NULL"))
{
    // pointId carries a marker for step, filled in further down: the default "i * %1" with step 7
    // gives ids 7, 14, 21 and so on. linkId takes no marker, and its default NULL lets SQLite
    // number the rows of a keyed table. In an unkeyed table NULL would be stored as it is, so
    // callers pass an expression there.
    Connection connection(path);
    const QString tables = keyed ? PointSchema + QLatin1Char(';') + LinkSchema + QLatin1Char(';')
                                 : QString::fromLatin1(UnkeyedTables);
    // Counts i from 1 to points. A WITH clause belongs to a single statement, which is why this
    // text is repeated in front of the INSERTs that use it.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "%1) ")
            .arg(points);
    // Link rows first go to a scratch table in the order they are to be
    // stored; their ids come from their place in it.
    const QString links =
        QStringLiteral(
            "CREATE TEMP TABLE rows (seq INTEGER PRIMARY KEY, s INTEGER, e INTEGER, w INTEGER);"
            "%1 INSERT INTO rows (s, e, w) SELECT i * %2, (i + 1) * %2, i % 5 = 0 FROM n"
            " WHERE i < %3;"
            "%1 INSERT INTO rows (s, e, w) SELECT (i + 1) * %2, i * %2, 1 FROM n"
            " WHERE i < %3 AND i % 7 = 0;"
            "%1 INSERT INTO rows (s, e, w) SELECT i * %2, (i + 1) * %2, i % 2 FROM n"
            " WHERE i < %3 AND i % 11 = 0;"
            "%1 INSERT INTO rows (s, e, w) SELECT i * %2, i * %2, 0 FROM n WHERE i % 1000 = 0;"
            "%1 INSERT INTO rows (s, e, w) SELECT i * %2, -i, 0 FROM n WHERE i % 1500 = 0;"
            "%1 INSERT INTO rows (s, e, w) SELECT -i, -i - 1, 1 FROM n WHERE i % 3000 = 0;"
            "%1 INSERT INTO rows (s, e, w) SELECT %2, i * %2, 0 FROM n WHERE i % 50 = 0;")
            .arg(numbers)
            .arg(step)
            .arg(points);
    // One transaction around the thousands of inserts avoids a commit for each of them. x ends in
    // .5 for each point, so loading has to round them, and names outside ASCII check the text on
    // the way. The links are inserted in the order of seq, which keeps the stored order the one in
    // which the scratch table was filled.
    QVERIFY(connection.exec(
        tables + QStringLiteral("BEGIN;") + numbers
        + QStringLiteral("INSERT INTO point (id, x, y, z, name) SELECT %1, i % 997 + 0.5,"
                         " -(i % 631), i % 17, CASE WHEN i % 3 = 0 THEN 'точка ' || i END FROM n;")
              .arg(pointId.arg(step))
        + links
        + QStringLiteral("INSERT INTO link (id, start_point_id, end_point_id, one_way)"
                         " SELECT %1, s, e, w FROM (SELECT seq AS i, s, e, w FROM rows)"
                         " ORDER BY i;")
              .arg(linkId)
        + QStringLiteral("COMMIT;")));
}

// What a store holds, by id: each point's position and name, each link's
// ends and direction, as text to compare two moments.
struct StoreState
{
    // Positions and names are kept apart so that a moved and a renamed point can be told from each
    // other. The maps are ordered by id, so lists built from them ascend.
    std::map<PointId, QString> positions;
    std::map<PointId, QString> names;
    std::map<LinkId, QString> links;
};

StoreState stateOf(const GpsDatabase& db)
{
    StoreState state;
    for (const auto& entry : db.points()) {
        const QVector3D position = entry.second->position();
        state.positions[entry.first] =
            QStringLiteral("%1 %2 %3").arg(position.x()).arg(position.y()).arg(position.z());
        state.names[entry.first] = entry.second->name();
    }
    for (const auto& entry : db.links())
        state.links[entry.first] = QStringLiteral("%1 %2 %3")
                                       .arg(entry.second->start()->id())
                                       .arg(entry.second->end()->id())
                                       .arg(entry.second->isOneWay());
    return state;
}

// The ids of from that to lacks, or (changed) that both hold with other
// values; ascending.
QString idsOnlyIn(const std::map<qint64, QString>& from, const std::map<qint64, QString>& to,
                  bool changed)
{
    QStringList ids;
    for (const auto& entry : from) {
        const auto other = to.find(entry.first);
        // Two questions in one condition. With from {1: a, 2: b} and to {2: c}, changed false
        // gives "1", the id that is missing, and changed true gives "2", the id both hold with
        // different values.
        if (other == to.end() ? !changed : changed && other->second != entry.second)
            ids << QString::number(entry.first);
    }
    return ids.join(QLatin1Char(' '));
}

// The ids of links in from that to lacks or holds otherwise; ascending.
QString linksNotKept(const std::map<qint64, QString>& from, const std::map<qint64, QString>& to)
{
    QStringList ids;
    for (const auto& entry : from) {
        const auto other = to.find(entry.first);
        // A link whose ends or direction differ counts here as not kept. Called in both
        // directions, the function then names it as removed and as added: link 5 going from "5 6
        // 1" to "5 6 0" is in both lists.
        if (other == to.end() || other->second != entry.second)
            ids << QString::number(entry.first);
    }
    return ids.join(QLatin1Char(' '));
}

// Keeps the order of the list given. The texts it is compared with ascend by id, so the comparison
// also requires the notification to list its ids in ascending order.
QString idText(const std::vector<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(' '));
}

// A store of the fault fixture with the points `before` selected, beside a
// second store of the same file and a point object of no store, for handing
// the store a whole selection: point(code) is point `code` of the store, 0
// the point of no store, -1 point 1 of the second store.
struct SelectionFixture
{
    // Called from the initializer of db, because the file has to be complete before the store
    // opens it. The reference returned is the argument itself and stays good for the length of
    // that call.
    static const QString& freshFixture(const QString& file)
    {
        // Without this the CREATE TABLE statements would fail on a file left from before. A
        // missing file makes remove() return false, which does not matter here.
        QFile::remove(file);
        createFaultFixture(file);
        return file;
    }

    // Selects the starting points one by one. Tests attach their spies after building the fixture,
    // so these signals are not counted.
    SelectionFixture(const QString& file, const QList<int>& before)
        : db(freshFixture(file))
        , second(file)
    {
        for (int id : before)
            db.setPointSelected(db.points().at(id).get(), true);
        // The id of a real point of the store, chosen on purpose: looking at the id would accept
        // this object, while comparing pointers leaves it out.
        stray.setId(2);
    }

    // Code -1 gives an object with the same id as point 1 of db but owned by the second store. The
    // pointers belong to the stores or to the fixture and are good while those hold the points; an
    // unknown positive code makes at() throw.
    GpsPoint* point(int code)
    {
        return code == 0    ? &stray
               : code == -1 ? second.points().at(1).get()
                            : db.points().at(code).get();
    }

    // Members are initialized in the order they are declared, whatever the initializer list says.
    // db comes first because its initializer writes the file that second opens.
    GpsDatabase db;
    GpsDatabase second;
    GpsPoint stray;
};

} // namespace

// Qt Test runs the private slots below as tests in the order they are declared here. A slot named
// like a test with _data at the end fills that test's table, so renaming one means renaming the
// other. The test body then runs once for each row, with init() before it.
class TestGpsDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void createsMissingFile();
    void loadsPoints_data();
    void loadsPoints();
    void loadsLinks_data();
    void loadsLinks();
    void orphanQuestion_data();
    void orphanQuestion();
    void orphanQuestionPlurals_data();
    void orphanQuestionPlurals();
    void orphanDeletionFailureIsReported();
    void unreadableTableLeavesTheStoreClosed_data();
    void unreadableTableLeavesTheStoreClosed();
    void loadsFilesOfManyBatches_data();
    void loadsFilesOfManyBatches();
    void loadStoppedMidwayLeavesNothing_data();
    void loadStoppedMidwayLeavesNothing();
    void reloadsFilesOfManyBatches_data();
    void reloadsFilesOfManyBatches();
    void statementsOfOpening_data();
    void statementsOfOpening();
    void statementsOfEdits_data();
    void statementsOfEdits();
    void refusesFilesThatAreNotRouteDatabases_data();
    void refusesFilesThatAreNotRouteDatabases();
    void unopenablePath();
    void edits_data();
    void edits();
    void nameWithQuotesRoundTrips();
    void failedStatementsAreReported_data();
    void failedStatementsAreReported();
    void waitsForLocksOfOtherPrograms_data();
    void waitsForLocksOfOtherPrograms();
    void replacedStoreKeepsWorking();
    void faultsLeaveMemoryAsTheFile_data();
    void faultsLeaveMemoryAsTheFile();
    void hubRemovalFailingMidwayIsUndone();
    void changesAreAnnounced_data();
    void changesAreAnnounced();
    void selectionFollowsEveryPath();
    void wholeSelectionAtOnce_data();
    void wholeSelectionAtOnce();
    void selectionByIds_data();
    void selectionByIds();
    void selectionByGridEntries_data();
    void selectionByGridEntries();
    void idsBeyond32Bits();
    void rowsJoiningThePairAreOneLink();
    void recordedStepsWhileLocked();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Replaced in init(), which deletes the previous directory with its files. The stores and
    // connections of a test are local to it and closed by then.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestGpsDatabase::initTestCase()
{
    TestEnvironment::prepare();
    // Has to come before the first connection is opened, since SQLite runs an auto extension while
    // opening and not for connections that exist already. The cast is due to the parameter type of
    // sqlite3_auto_extension(), a function without arguments, although SQLite calls it with three.
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection)), SQLITE_OK);
    FaultyVfs::install();
    // Lets QSignalSpy keep GraphChange arguments, which tests later take out again with
    // value<GraphChange>().
    qRegisterMetaType<GraphChange>();
}

void TestGpsDatabase::cleanupTestCase()
{
    // The registration holds for the whole process, so it is taken back along with the fault
    // layer.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    FaultyVfs::uninstall();
}

void TestGpsDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestGpsDatabase::createsMissingFile()
{
    const QString file = path(QStringLiteral("new.db3"));
    // A question would be counted here instead of stopping the test. A new file has no rows, so no
    // orphans, and asked has to stay 0.
    QuestionAnswerer answerer(QMessageBox::No);
    {
        GpsDatabase db(file);
        QVERIFY(db.isOpen());
        QVERIFY(db.errorString().isEmpty());
        QVERIFY(db.points().empty());
        QVERIFY(db.links().empty());
    }
    QCOMPARE(answerer.asked, 0);

    Connection connection(file);
    // sqlite_sequence is left out because SQLite adds it by itself for AUTOINCREMENT. Ordering by
    // rowid shows the order of creation: point before link.
    const QList<QVariantList> tables = connection.rows(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
        "ORDER BY rowid;"));
    QCOMPARE(tables.size(), 2);
    QCOMPARE(tables.at(0).at(0).toString(), QStringLiteral("point"));
    QCOMPARE(tables.at(0).at(1).toString(), PointSchema);
    QCOMPARE(tables.at(1).at(0).toString(), QStringLiteral("link"));
    QCOMPARE(tables.at(1).at(1).toString(), LinkSchema);
}

void TestGpsDatabase::loadsPoints_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<QString>("name");

    // Coordinates round to the nearest whole number with halves going up, not away from zero: 10.5
    // becomes 11, but -10.5 becomes -10.
    QTest::newRow("halves round upward") << "10.5, -10.5, 0.4, 'a'" << QVector3D(11, -10, 0) << "a";
    QTest::newRow("nearest whole number") << "2.49, -2.51, -0.4, 'b'" << QVector3D(2, -3, 0) << "b";
    QTest::newRow("whole numbers") << "-7, 123456, 0, 'c'" << QVector3D(-7, 123456, 0) << "c";
    QTest::newRow("NULL name") << "1, 2, 3, NULL" << QVector3D(1, 2, 3) << "";
    // The columns allow NULL, which other programs may write. NULL loads as 0 and does not stop
    // the loading.
    QTest::newRow("NULL coordinates") << "NULL, NULL, NULL, ''" << QVector3D(0, 0, 0) << "";
    QTest::newRow("unicode name") << "1, 1, 1, 'Точка №1'" << QVector3D(1, 1, 1)
                                  << QStringLiteral("Точка №1");
}

void TestGpsDatabase::loadsPoints()
{
    QFETCH(QString, values);
    QFETCH(QVector3D, position);
    QFETCH(QString, name);

    const QString file = path(QStringLiteral("points.db3"));
    // Point 4 sits in front so that the row under test is neither the first row nor numbered by
    // its place in the table; its id has to come from the id column.
    createRouteFile(file,
                    QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (4, 0, 0, 0, "
                                   "'before'); INSERT INTO point (id, x, y, z, name) VALUES "
                                   "(42, %1);")
                        .arg(values));
    // Taken before the store opens. Loading rounds in memory, and comparing the bytes at the end
    // shows that the rounded values are not written back.
    const QByteArray before = fileContents(file);

    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    QCOMPARE(pointIds(db), QStringList({QStringLiteral("4"), QStringLiteral("42")}));
    const GpsPoint* point = db.points().at(42).get();
    QCOMPARE(point->id(), 42);
    QCOMPARE(point->position(), position);
    QCOMPARE(point->name(), name);
    QVERIFY(!point->isSelected());
    QVERIFY(point->links().isEmpty());
    QCOMPARE(fileContents(file), before);
}

void TestGpsDatabase::loadsLinks_data()
{
    QTest::addColumn<QStringList>("rows");     // start end one_way, ids from 1
    QTest::addColumn<QStringList>("expected"); // id start end one_way
    QTest::addColumn<QStringList>("linksOf2"); // link ids in point 2's list

    QTest::newRow("one_way 1 is one-way") << texts({"1 2 1"}) << texts({"1 1 2 1"}) << texts({"1"});
    // one_way counts as one-way for the value 1 alone; 2 loads like 0.
    QTest::newRow("one_way 2 is two-way") << texts({"1 2 2"}) << texts({"1 1 2 0"}) << texts({"1"});
    QTest::newRow("one_way 0 is two-way") << texts({"2 3 0"}) << texts({"1 2 3 0"}) << texts({"1"});
    // Row 3 joins the pair of row 1, so it makes no link of its own. The link keeps the id and the
    // ends of row 1, and the 0 in row 3 opens the way back: "1 2 1" and "1 2 0" together become
    // link 1 as "1 2 0".
    QTest::newRow("a two-way duplicate makes the link two-way")
        << texts({"1 2 1", "2 3 0", "1 2 0"}) << texts({"1 1 2 0", "2 2 3 0"}) << texts({"1", "2"});
    QTest::newRow("one-way duplicates in the same direction stay one-way")
        << texts({"1 2 1", "1 2 1"}) << texts({"1 1 2 1"}) << texts({"1"});
    // Each row allows one direction, so together they allow both. The link is shown as row 1, from
    // 1 to 2, and id 2 does not appear.
    QTest::newRow("opposite one-way rows are one two-way link")
        << texts({"1 2 1", "2 1 1"}) << texts({"1 1 2 0"}) << texts({"1"});
    // Link 2 joins point 2 with itself and is therefore listed twice there, giving 1, 2, 2. Row 3
    // repeats the pair of row 1 the other way round and adds nothing, since link 1 is two-way
    // already.
    QTest::newRow("a link to itself is no duplicate of the point's other links")
        << texts({"2 1 0", "2 2 0", "1 2 1"}) << texts({"1 2 1 0", "2 2 2 0"})
        << texts({"1", "2", "2"});
    // The later one-way row does not narrow the two-way link it repeats.
    QTest::newRow("duplicate in the opposite direction")
        << texts({"2 1 0", "3 2 0", "1 2 1"}) << texts({"1 2 1 0", "2 3 2 0"}) << texts({"1", "2"});
    QTest::newRow("lists keep row order")
        << texts({"3 2 0", "2 1 0", "2 4 1"}) << texts({"1 3 2 0", "2 2 1 0", "3 2 4 1"})
        << texts({"1", "2", "3"});
}

void TestGpsDatabase::loadsLinks()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, linksOf2);

    QString sql = QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0), (1, 1, 1), (2, 2, "
                                 "2), (3, 3, 3);");
    for (const QString& row : rows) {
        const QStringList values = row.split(QLatin1Char(' '));
        sql +=
            QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (%1, "
                           "%2, %3);")
                .arg(values.at(0), values.at(1), values.at(2));
    }
    const QString file = path(QStringLiteral("links.db3"));
    createRouteFile(file, sql);
    const QByteArray before = fileContents(file);

    // The answer Yes would delete rows. If a repeated row were taken for an orphan, both the count
    // of questions and the bytes of the file would show it.
    QuestionAnswerer answerer(QMessageBox::Yes);
    GpsDatabase db(file);
    QCOMPARE(answerer.asked, 0);
    QCOMPARE(linkRows(db), expected);
    QVERIFY(graphIsConsistent(db));
    QStringList listed;
    for (const GpsLink* link : db.points().at(2)->links())
        listed << QString::number(link->id());
    QCOMPARE(listed, linksOf2);
    // Skipped duplicates stay in the file.
    QCOMPARE(fileContents(file), before);
}

void TestGpsDatabase::orphanQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<quint32>("commits");

    // Points 1 and 2 exist, so rows 1, 3 and 4 are orphans through the ends 9, 8 and 7-6. The
    // three deletions have to arrive as one commit. The u suffix gives the number the type of the
    // quint32 column, which Qt Test insists on.
    QTest::newRow("Yes deletes exactly the orphans")
        << int(QMessageBox::Yes) << texts({"2 1 2 0", "5 2 1 1"}) << 1u;
    QTest::newRow("No deletes nothing")
        << int(QMessageBox::No) << texts({"1 1 9 0", "2 1 2 0", "3 8 2 0", "4 7 6 0", "5 2 1 1"})
        << 0u;
}

void TestGpsDatabase::orphanQuestion()
{
    QFETCH(int, answer);
    QFETCH(QStringList, remaining);
    QFETCH(quint32, commits);

    const QString file = path(QStringLiteral("orphans.db3"));
    createRouteFile(
        file, QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0), (1, 1, 1);"
                             "INSERT INTO link (start_point_id, end_point_id, one_way) "
                             "VALUES (1, 9, 0), (1, 2, 0), (8, 2, 0), (7, 6, 0), (2, 1, 1);"));
    const quint32 before = commitCount(file);

    // Braces are needed: with round brackets the compiler would read this line as the declaration
    // of a function with a parameter called answer. The question comes up while the store is
    // constructed, so the answerer has to exist first.
    QuestionAnswerer answerer{QMessageBox::StandardButton(answer)};
    GpsDatabase db(file);
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(answerer.title, QStringLiteral("Связи без точек"));
    // No translation is installed in this test, so the text is the one written in the source, with
    // the number set apart at the end to suit any count. orphanQuestionPlurals() covers the
    // translated forms.
    QCOMPARE(answerer.text,
             QStringLiteral("Найдено связей с отсутствующими точками: 3. Удалить их из файла?"));
    QCOMPARE(answerer.icon, QMessageBox::Question);
    QCOMPARE(answerer.buttons, QMessageBox::Yes | QMessageBox::No);
    // No button is preset, so pressing Enter does not pick a deletion by default.
    QVERIFY(!answerer.hasDefaultButton);
    QVERIFY(!answerer.hasParent);
    QVERIFY(answerer.modal);

    // Orphans are never loaded, and the row 2-1 belongs to the link 1-2.
    QCOMPARE(linkRows(db), texts({"2 1 2 0"}));
    Connection connection(file);
    QCOMPARE(fileLinkRows(connection), remaining);
    // One commit for Yes, however many rows went, and none for No.
    QCOMPARE(commitCount(file) - before, commits);
}

void TestGpsDatabase::orphanQuestionPlurals_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    // Russian picks the form by the last digits: 1 and 21 take the singular, 3 the form for few
    // and 5 the form for many. The pronoun in the second sentence changes with it, which is why 21
    // is tested beside 1.
    QTest::newRow("ru 1") << QStringLiteral("ru") << 1
                          << QStringLiteral("Найдена 1 связь с отсутствующими точками. "
                                            "Удалить её из файла?");
    QTest::newRow("ru 3") << QStringLiteral("ru") << 3
                          << QStringLiteral("Найдены 3 связи с отсутствующими точками. "
                                            "Удалить их из файла?");
    QTest::newRow("ru 5") << QStringLiteral("ru") << 5
                          << QStringLiteral("Найдено 5 связей с отсутствующими точками. "
                                            "Удалить их из файла?");
    QTest::newRow("ru 21") << QStringLiteral("ru") << 21
                           << QStringLiteral("Найдена 21 связь с отсутствующими точками. "
                                             "Удалить её из файла?");
    QTest::newRow("en 1") << QStringLiteral("en") << 1
                          << QStringLiteral("Found 1 link to missing points. "
                                            "Delete it from the file?");
    QTest::newRow("en 3") << QStringLiteral("en") << 3
                          << QStringLiteral("Found 3 links to missing points. "
                                            "Delete them from the file?");
}

void TestGpsDatabase::orphanQuestionPlurals()
{
    // The count stands in the question itself, in the plural form it needs.
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(QString, text);
    Translations translations;
    translations.install(language);

    const QString file = path(QStringLiteral("plurals.db3"));
    QString links;
    // Point 1 is the only point, and the other ends start at 100, so each row is an orphan joining
    // a pair of its own. A count of 3 gives "(1, 100, 0), (1, 101, 0), (1, 102, 0)".
    for (int i = 0; i < count; ++i)
        links +=
            QStringLiteral("%1(1, %2, 0)").arg(i ? QStringLiteral(", ") : QString()).arg(100 + i);
    createRouteFile(file, QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0);"
                                         "INSERT INTO link (start_point_id, end_point_id, one_way) "
                                         "VALUES ")
                              + links + QLatin1Char(';'));
    QuestionAnswerer answerer(QMessageBox::No);
    GpsDatabase db(file);
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(answerer.text, text);
    QCOMPARE(answerer.title, language == QLatin1String("ru")
                                 ? QStringLiteral("Связи без точек")
                                 : QStringLiteral("Links to missing points"));
}

void TestGpsDatabase::orphanDeletionFailureIsReported()
{
    const QString file = path(QStringLiteral("orphans.db3"));
    // The file has no points at all, so both links are orphans. The trigger lets the question come
    // up and the answer be given, and then makes the first DELETE fail.
    createRouteFile(file,
                    QStringLiteral("INSERT INTO link (start_point_id, end_point_id) VALUES (1, "
                                   "2), (3, 4);"
                                   "CREATE TRIGGER refuse BEFORE DELETE ON link BEGIN "
                                   "SELECT RAISE(ABORT, 'refused by trigger'); END;"));

    QuestionAnswerer answerer(QMessageBox::Yes);
    GpsDatabase db(file);
    QCOMPARE(answerer.asked, 1);
    QVERIFY(db.isOpen());
    // Nobody can listen during construction, so the reports follow from the
    // event loop.
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    // The first refusal stops the deletion; it is reported once.
    QTRY_COMPARE(failed.count(), 1);
    // Gives a second report time to arrive, if there were one, before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(failed.count(), 1);
    for (const QList<QVariant>& report : failed) {
        QVERIFY(report.at(0).toString().contains(file));
        QVERIFY(report.at(0).toString().contains(QStringLiteral("refused by trigger")));
    }
    // Both rows are still there: the refused deletion leaves no partial result.
    Connection connection(file);
    QCOMPARE(fileLinkRows(connection).size(), 2);
}

void TestGpsDatabase::unreadableTableLeavesTheStoreClosed_data()
{
    QTest::addColumn<QString>("table");

    QTest::newRow("table point") << "point";
    QTest::newRow("table link") << "link";
}

// Points missing from memory would turn valid links into orphans: a file
// that cannot be read to the end is neither loaded nor edited.
void TestGpsDatabase::unreadableTableLeavesTheStoreClosed()
{
    QFETCH(QString, table);

    const QString file = path(QStringLiteral("spoilt.db3"));
    QString sql;
    // Each link ends at point 999, which does not exist. A store that went on to judge orphans
    // after an incomplete read would therefore have plenty to ask about and, with the answer Yes,
    // to delete; asked staying at 0 rules that out.
    for (int i = 0; i < 400; ++i) {
        sql += QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (%1, 0, 0, 'point %1');"
                              "INSERT INTO link (start_point_id, end_point_id) VALUES (%1, 999);")
                   .arg(i + 1);
    }
    createRouteFile(file, sql);
    spoilTable(file, table);
    // Read after the damage was done, so the final comparison concerns what the store did and not
    // what spoilTable() did.
    const QByteArray before = fileContents(file);

    QuestionAnswerer answerer(QMessageBox::Yes);
    GpsDatabase db(file);
    QVERIFY(!db.isOpen());
    QVERIFY2(db.errorString().contains(file), qPrintable(db.errorString()));
    QVERIFY(db.points().empty());
    QVERIFY(db.links().empty());
    QCOMPARE(answerer.asked, 0);

    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    // An edit on a closed store gives a null point and one report, and does not try the file.
    QVERIFY(!db.addPoint(1, 2, 3, QStringLiteral("lost")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(fileContents(file), before);
}

void TestGpsDatabase::loadsFilesOfManyBatches_data()
{
    QTest::addColumn<int>("step");

    // With step 7 the ids run from 7 to 84000 with gaps between them, so a place in the file
    // cannot stand in for an id.
    QTest::newRow("dense ids") << 1;
    QTest::newRow("sparse ids") << 7;
}

// The rows are read and the objects built in batches: what the file holds
// comes out whole and in order whatever batch a row falls in, rows of the
// same pair far apart included.
void TestGpsDatabase::loadsFilesOfManyBatches()
{
    QFETCH(int, step);

    const QString file = path(QStringLiteral("large.db3"));
    // For 12000 points the link rows are 11999 in the chain, 1714 running back, 1090 repeated, 12
    // from a point to itself, 8 with one missing end, 4 with two, and 240 from the hub: 15067 in
    // all. The orphans are the 8 and the 4, whose negative ids match no point.
    createLargeRouteFile(file, 12000, step, true);
    Connection connection(file);
    const QStringList fileLinkIds = connection.column(QStringLiteral("SELECT id FROM link;"));
    const QString orphans =
        connection
            .column(QStringLiteral("SELECT count(*) FROM link WHERE start_point_id NOT IN "
                                   "(SELECT id FROM point) OR end_point_id NOT IN "
                                   "(SELECT id FROM point);"))
            .value(0);
    QVERIFY(fileLinkIds.size() > 15000);
    QCOMPARE(orphans, QStringLiteral("12"));

    // No keeps the orphan rows in the file, so the list of rows further down can be compared with
    // the complete table.
    QuestionAnswerer answerer(QMessageBox::No);
    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    QCOMPARE(answerer.asked, 1);
    QVERIFY2(answerer.text.contains(orphans), qPrintable(answerer.text));
    QCOMPARE(db.points().size(), size_t(12000));
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
    // Every row is accounted for, shown or not.
    QStringList ids;
    for (const RouteLinkRow& row : db.linkRows())
        ids << QString::number(row.id);
    QCOMPARE(ids, fileLinkIds);
    // The rows were written in id order, so every point lists its links so.
    for (const auto& entry : db.points()) {
        // Equal ids are allowed because a link from a point to itself stands twice in the list of
        // that point.
        const GpsPoint::LinkList& links = entry.second->linkList();
        for (int i = 1; i < links.size(); ++i)
            QVERIFY2(links[i - 1]->id() <= links[i]->id(),
                     qPrintable(QString::number(entry.first)));
    }
}

void TestGpsDatabase::loadStoppedMidwayLeavesNothing_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("pointId");
    QTest::addColumn<QString>("linkId");
    // Where a read of the file fails, as a share of the reads a whole load
    // makes; none when negative.
    QTest::addColumn<double>("readFault");
    QTest::addColumn<QString>("reason");

    const QString ids = QStringLiteral("i * %1");
    const QString rowIds = QStringLiteral("NULL");
    const QString ioError = QStringLiteral("disk I/O error");
    // A share of 0.1 means that about a tenth of the reads of a whole load succeed before one
    // fails. The table of points is read first, so a small share stops within the points and a
    // large one within the links.
    QTest::newRow("read error early in the points") << true << ids << rowIds << 0.1 << ioError;
    QTest::newRow("read error in the links") << true << ids << rowIds << 0.8 << ioError;
    QTest::newRow("read error at the last read") << true << ids << rowIds << 1.0 << ioError;
    // Repeated ids need the tables without keys, since a primary key would refuse the row when the
    // fixture is written. Row 9000 repeats the id of row 100, far enough apart to fall into
    // different batches.
    QTest::newRow("a point id twice")
        << false << QStringLiteral("CASE WHEN i = 9000 THEN 100 ELSE i * %1 END")
        << QStringLiteral("i") << -1.0 << QStringLiteral("точка 100 записана в файле дважды");
    // Row 15000 of 15067 repeats id 5, so nearly the whole file has been read before the load has
    // to be given up.
    QTest::newRow("a link id twice")
        << false << ids << QStringLiteral("CASE WHEN i = 15000 THEN 5 ELSE i END") << -1.0
        << QStringLiteral("связь 5 записана в файле дважды");
    // The first of the two in the file is the reason, though the read fails
    // before the row is built.
    QTest::newRow("a point id twice before a read error")
        << false << QStringLiteral("CASE WHEN i = 100 THEN 50 ELSE i * %1 END")
        << QStringLiteral("i") << 0.1 << QStringLiteral("точка 50 записана в файле дважды");
}

// A load that ends early, by a failing read or by a row the store refuses,
// ends whole: the store is closed and holds nothing of the rows before, no
// question is asked and the file is left alone.
void TestGpsDatabase::loadStoppedMidwayLeavesNothing()
{
    QFETCH(bool, keyed);
    QFETCH(QString, pointId);
    QFETCH(QString, linkId);
    QFETCH(double, readFault);
    QFETCH(QString, reason);

    const QString ids = QStringLiteral("i");
    const QString file = path(QStringLiteral("stopped.db3"));
    createLargeRouteFile(file, 12000, 1, keyed, pointId, linkId);
    const QByteArray before = fileContents(file);
    if (readFault >= 0) {
        // A whole load of the same rows without repeated ids counts the
        // reads first.
        const QString twin = path(QStringLiteral("twin.db3"));
        // Repeated ids would end the counting load early and make the number of reads too small.
        // The twin therefore has the same rows with unique ids.
        createLargeRouteFile(twin, 12000, 1, keyed, QStringLiteral("i * %1"),
                             keyed ? QStringLiteral("NULL") : ids);
        // A limit of INT_MAX is not reached, so no read fails and the layer just counts. The count
        // is then taken as the length of a whole load.
        FaultyVfs::arm(FaultyVfs::Fault::ReadError, twin, INT_MAX);
        {
            QuestionAnswerer answerer(QMessageBox::No);
            GpsDatabase counting(twin);
            QVERIFY(counting.isOpen());
        }
        const int reads = FaultyVfs::passed();
        QVERIFY(reads > 100);
        // The number given is how many reads may pass first. With 300 reads, a share of 0.1 lets
        // 30 pass. A share of 1.0 would let all 300 pass and fail none, so the limit of reads - 1
        // makes the last one fail.
        FaultyVfs::arm(FaultyVfs::Fault::ReadError, file,
                       std::min(reads - 1, int(reads * readFault)));
    }

    QuestionAnswerer answerer(QMessageBox::Yes);
    GpsDatabase db(file);
    const int failures = FaultyVfs::failures();
    FaultyVfs::clear();
    // Shows that the fault was met, so that a closed store is not credited to something else.
    if (readFault >= 0)
        QVERIFY(failures > 0);
    QVERIFY(!db.isOpen());
    QVERIFY2(db.errorString().contains(file), qPrintable(db.errorString()));
    QVERIFY2(db.errorString().contains(reason), qPrintable(db.errorString()));
    QVERIFY(db.points().empty());
    QVERIFY(db.links().empty());
    // linkRows() also holds rows that are not shown as links, so it is checked besides links().
    QVERIFY(db.linkRows().empty());
    QCOMPARE(answerer.asked, 0);
    QCOMPARE(fileContents(file), before);
}

void TestGpsDatabase::reloadsFilesOfManyBatches_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("pointId");
    QTest::addColumn<QString>("linkId");
    // Where a read of the reload fails, as a share of the reads a whole
    // reload makes; none when negative.
    QTest::addColumn<double>("readFault");

    const QString ids = QStringLiteral("i * %1");
    const QString rowIds = QStringLiteral("NULL");
    QTest::newRow("rows in id order") << true << ids << rowIds << -1.0;
    // Without keys a scan returns the rows as they were inserted. Points then arrive from id 12000
    // down to 1 and links from 59999 down to 44933, while memory is ordered upward. The ids that
    // the test adds, from 20001 and from 70001, are free in both kinds of file.
    QTest::newRow("rows against id order")
        << false << QStringLiteral("(12001 - i) * %1") << QStringLiteral("60000 - i") << -1.0;
    QTest::newRow("read error early in the points") << true << ids << rowIds << 0.1;
    QTest::newRow("read error in the links") << true << ids << rowIds << 0.7;
    QTest::newRow("read error at the last read") << true << ids << rowIds << 1.0;
}

// Another program changes a file of many batches' rows. The reload compares
// the rows with memory as they arrive: what it announces is exactly what
// differs between memory before and a fresh load after, whatever batch a row
// falls in and in whatever order the rows come. A read failing midway
// leaves memory as it was, and the next check reads the change in.
void TestGpsDatabase::reloadsFilesOfManyBatches()
{
    QFETCH(bool, keyed);
    QFETCH(QString, pointId);
    QFETCH(QString, linkId);
    QFETCH(double, readFault);

    const QString file = path(QStringLiteral("reload.db3"));
    const QString twin = path(QStringLiteral("twin.db3"));
    createLargeRouteFile(file, 12000, 1, keyed, pointId, linkId);
    // Copied before either store opens it, so both files start out with the same bytes.
    QVERIFY(QFile::copy(file, twin));
    QuestionAnswerer answerer(QMessageBox::No);
    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    // Kept as text, since the objects themselves change with the reload.
    const StoreState before = stateOf(db);
    const QStringList hiddenBefore = RouteFileCheck::hiddenRows(db);
    const QString dumpBefore = RouteFileCheck::dump(db);

    // Points moved, renamed, removed (their rows left as orphans) and
    // added; link rows removed and added, one of them running back along a
    // one-way link made far earlier, which turns it two-way.
    const QString edit = QStringLiteral(
        "BEGIN;"
        "UPDATE point SET x = x + 1 WHERE id % 101 = 0;"
        "UPDATE point SET name = 'другая' WHERE id % 103 = 0;"
        "DELETE FROM point WHERE id % 1009 = 0;"
        "DELETE FROM link WHERE id % 89 = 0;"
        "INSERT INTO point (id, x, y, z, name) VALUES (20001, 1, 2, 3, 'new'), (20002, 4, 5, 6, "
        "NULL);"
        "INSERT INTO link (id, start_point_id, end_point_id, one_way) VALUES (70001, 20001, "
        "20002, 1), (70002, 6, 5, 1);"
        "COMMIT;");
    // The temporary connection closes at the end of this line, so the change is committed and
    // unlocked before the store looks. Some ids meet two conditions: point 10403 is a multiple of
    // 101 and of 103, so it has to be announced as moved and as renamed.
    QVERIFY(Connection(file).exec(edit));

    QSignalSpy reloaded(&db, &GpsDatabase::reloaded);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    if (readFault >= 0) {
        // The same reload on a twin counts its reads first.
        GpsDatabase counting(twin);
        // Opened before the counting starts, so the count covers the reload and not the first
        // load.
        QVERIFY(counting.isOpen());
        QVERIFY(Connection(twin).exec(edit));
        FaultyVfs::arm(FaultyVfs::Fault::ReadError, twin, INT_MAX);
        QVERIFY(counting.checkForOutsideChanges());
        const int reads = FaultyVfs::passed();
        QVERIFY(reads > 100);
        FaultyVfs::arm(FaultyVfs::Fault::ReadError, file,
                       std::min(reads - 1, int(reads * readFault)));
        // The failed attempt gives one report and no reloaded signal, and memory must equal the
        // dump from before, hidden rows included.
        QVERIFY(!db.checkForOutsideChanges());
        const int failures = FaultyVfs::failures();
        FaultyVfs::clear();
        QVERIFY(failures > 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(reloaded.count(), 0);
        QCOMPARE(RouteFileCheck::dump(db), dumpBefore);
        QCOMPARE(RouteFileCheck::hiddenRows(db), hiddenBefore);
    }

    // After a failed attempt this second call has to find the change still waiting. The store may
    // not have noted the file as seen when its reload broke off.
    QVERIFY(db.checkForOutsideChanges());
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
    // A store opened afresh on the changed file serves as the measure for the one that was
    // reloaded.
    GpsDatabase fresh(file);
    QVERIFY(fresh.isOpen());
    const StoreState after = stateOf(fresh);
    QCOMPARE(stateOf(db).links, after.links);
    QCOMPARE(RouteFileCheck::hiddenRows(db), RouteFileCheck::hiddenRows(fresh));
    QVERIFY(RouteFileCheck::hiddenRows(db) != hiddenBefore);

    const auto change = reloaded.at(0).at(0).value<GraphChange>();
    // Calling with after first finds what is new, and with before first what is gone. With the
    // last argument true the order does not matter, as the ids are those in both maps with
    // different values.
    QCOMPARE(idText(change.pointsAdded()), idsOnlyIn(after.positions, before.positions, false));
    QCOMPARE(idText(change.pointsRemoved()), idsOnlyIn(before.positions, after.positions, false));
    QCOMPARE(idText(change.pointsMoved()), idsOnlyIn(before.positions, after.positions, true));
    QCOMPARE(idText(change.pointsRenamed()), idsOnlyIn(before.names, after.names, true));
    QCOMPARE(idText(change.linksAdded()), linksNotKept(after.links, before.links));
    QCOMPARE(idText(change.linksRemoved()), linksNotKept(before.links, after.links));
    QVERIFY(change.hiddenRowsChanged() > 0);
    // The one-way link run back along is made anew, two-way.
    const GpsLink* turned = db.points().at(5)->findLinkTo(db.points().at(6).get());
    // Row 5 of the chain runs one-way from 5 to 6, because 5 is divisible by 5, and neither of the
    // extra rows for 7 and 11 touches that pair. The added row 70002 from 6 to 5 is thus the one
    // that opens the way back.
    QVERIFY(turned);
    QVERIFY(!turned->isOneWay());
    const auto& added = change.linksAdded();
    QVERIFY(std::find(added.begin(), added.end(), turned->id()) != added.end());
}

void TestGpsDatabase::statementsOfOpening_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("statements");

    // The text of PointSchema with a semicolon. The trace shows a statement as the store passed
    // it, while sqlite_master keeps it without the semicolon.
    const QString createPoint = QStringLiteral(
        "CREATE TABLE point ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, x REAL, y REAL, z "
        "REAL, name VARCHAR, radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT NULL DEFAULT "
        "(0));");
    const QString createLink = QStringLiteral(
        "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, start_point_id INTEGER NOT NULL "
        "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, end_point_id INTEGER NOT "
        "NULL REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, one_way INTEGER NOT "
        "NULL DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0));");
    const QString selectPoints = QStringLiteral("SELECT * FROM point;");
    const QString selectLinks = QStringLiteral("SELECT * FROM link;");

    QTest::newRow("missing file gets both tables")
        << false << int(QMessageBox::No)
        << QStringList{createPoint, createLink, selectPoints, selectLinks};
    QTest::newRow("existing file is only read")
        << true << int(QMessageBox::No) << QStringList{selectPoints, selectLinks};
    // The fixture inserts the links as 4, 1, 2, 3, but a table with an integer primary key is
    // scanned in id order, so the deletions come as 1, 3, 4.
    QTest::newRow("Yes deletes the orphans in one transaction, in row order")
        << true << int(QMessageBox::Yes)
        << QStringList{selectPoints,
                       selectLinks,
                       QStringLiteral("begin"),
                       QStringLiteral("DELETE FROM link WHERE id = 1;"),
                       QStringLiteral("DELETE FROM link WHERE id = 3;"),
                       QStringLiteral("DELETE FROM link WHERE id = 4;"),
                       QStringLiteral("commit")};
}

void TestGpsDatabase::statementsOfOpening()
{
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(QStringList, statements);

    const QString file = path(QStringLiteral("opened.db3"));
    if (exists) {
        // Orphans 1, 3 and 4 around the valid link 2, written out of order.
        createRouteFile(file,
                        QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0), (1, 1, 1);"
                                       "INSERT INTO link (id, start_point_id, end_point_id) "
                                       "VALUES (4, 1, 9), (1, 8, 2), (2, 1, 2), (3, 7, 6);"));
    }
    QuestionAnswerer answerer{QMessageBox::StandardButton(answer)};
    // log.db stays null, so the entries are bare statements; the store is still under construction
    // while they run.
    StatementLog log;
    statementLog = &log;
    {
        GpsDatabase db(file);
        // Recording ends here, so that whatever runs when the store closes stays out of the log.
        statementLog = nullptr;
        QVERIFY(db.isOpen());
    }
    statementLog = nullptr;
    QCOMPARE(answerer.asked, exists ? 1 : 0);
    QCOMPARE(log.entries, statements);
}

// The fixture of the edit rows: points 5, 7 and 9, the given links (ids
// from 1) and the given selection.
void TestGpsDatabase::statementsOfEdits_data()
{
    QTest::addColumn<QStringList>("links");   // "start end one_way"
    QTest::addColumn<QList<int>>("selected"); // point ids
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("statements"); // then what memory holds afterwards

    const QStringList none;
    // Spelled as the store sends it, small letters and blank before the brackets included, because
    // entries are compared as text.
    const QString idQuery = QStringLiteral("select last_insert_rowid ();");
    const auto at = [](const QString& statement, const char* memory) {
        return statement + QStringLiteral(" | ") + QString::fromUtf8(memory);
    };

    // The new point is absent while its id is fetched and present at the commit: the store puts it
    // into memory once the file has given the id. That id is 10, one above the highest in the
    // fixture.
    QTest::newRow("addPoint: statements, then memory")
        << none << QList<int>() << "addPoint"
        << QStringList{at(QStringLiteral("begin"), "points 5 7 9 | links "),
                       at(QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);"),
                          "points 5 7 9 | links "),
                       at(idQuery, "points 5 7 9 | links "),
                       at(QStringLiteral("commit"), "points 5 7 9 10 | links "),
                       at(QStringLiteral("after"), "points 5 7 9 10 | links ")};
    QTest::newRow("addLink: statements, then memory")
        << none << QList<int>() << "addLink 9 5 1"
        << QStringList{at(QStringLiteral("begin"), "points 5 7 9 | links "),
                       at(QStringLiteral("INSERT INTO link VALUES (NULL, 9, 5, 1, 0);"),
                          "points 5 7 9 | links "),
                       at(idQuery, "points 5 7 9 | links "),
                       at(QStringLiteral("commit"), "points 5 7 9 | links 1"),
                       at(QStringLiteral("after"), "points 5 7 9 | links 1")};
    // The pair is linked from 7 to 5 already, and the direction asked for makes no difference. Not
    // even a transaction is opened, so the single entry is the state afterwards.
    QTest::newRow("addLink of a linked pair issues nothing")
        << texts({"7 5 0"}) << QList<int>() << "addLink 5 7 0"
        << QStringList{at(QStringLiteral("after"), "points 5 7 9 | links 1")};
    // Removal works the other way round from adding: the DELETE is logged with link 2 already gone
    // from memory. A failing statement therefore has to bring the link back, which
    // faultsLeaveMemoryAsTheFile() checks.
    QTest::newRow("removeLink: memory, then statement")
        << texts({"5 7 0", "7 9 0"}) << QList<int>() << "removeLink 2"
        << QStringList{
               at(QStringLiteral("begin"), "points 5 7 9 | links 1 2"),
               at(QStringLiteral("DELETE FROM link WHERE id = 2;"), "points 5 7 9 | links 1"),
               at(QStringLiteral("commit"), "points 5 7 9 | links 1"),
               at(QStringLiteral("after"), "points 5 7 9 | links 1")};
    // The rows that name the point go before the point itself, so at no step does the file hold a
    // link without its end. Link 3 joins 5 and 9 and stays.
    QTest::newRow("removePoint: each link, then the point")
        << texts({"5 7 0", "9 7 1", "5 9 0"}) << QList<int>() << "removePoint 7"
        << QStringList{
               at(QStringLiteral("begin"), "points 5 7 9 | links 1 2 3"),
               at(QStringLiteral("DELETE FROM link WHERE id = 1;"), "points 5 7 9 | links 2 3"),
               at(QStringLiteral("DELETE FROM link WHERE id = 2;"), "points 5 7 9 | links 3"),
               at(QStringLiteral("DELETE FROM point WHERE id = 7;"), "points 5 9 | links 3"),
               at(QStringLiteral("commit"), "points 5 9 | links 3"),
               at(QStringLiteral("after"), "points 5 9 | links 3")};
    QTest::newRow("removeSelectedPoints with nothing selected touches no file")
        << texts({"5 7 0"}) << QList<int>() << "removeSelectedPoints"
        << QStringList{at(QStringLiteral("after"), "points 5 7 9 | links 1")};
    // The order is 1, 3, 2 because the links of point 5 go first, 5-7 and 5-9, and then what is
    // left at point 7, which is 9-7. Link 1 belongs to both points and is deleted once.
    QTest::newRow("removeLinksOfSelectedPoints in one transaction")
        << texts({"5 7 0", "9 7 0", "5 9 1"}) << QList<int>{5, 7} << "removeLinksOfSelectedPoints"
        << QStringList{
               at(QStringLiteral("begin"), "points 5 7 9 | links 1 2 3"),
               at(QStringLiteral("DELETE FROM link WHERE id = 1;"), "points 5 7 9 | links 2 3"),
               at(QStringLiteral("DELETE FROM link WHERE id = 3;"), "points 5 7 9 | links 2"),
               at(QStringLiteral("DELETE FROM link WHERE id = 2;"), "points 5 7 9 | links "),
               at(QStringLiteral("commit"), "points 5 7 9 | links "),
               at(QStringLiteral("after"), "points 5 7 9 | links ")};
    // Three points make three pairs, taken in id order: 5-7, 5-9, 7-9. Memory grows by one link
    // before the next INSERT, yet the commit comes once at the end.
    QTest::newRow("linkAllSelectedPoints in one transaction")
        << none << QList<int>{5, 7, 9} << "linkAllSelectedPoints"
        << QStringList{at(QStringLiteral("begin"), "points 5 7 9 | links "),
                       at(QStringLiteral("INSERT INTO link VALUES (NULL, 5, 7, 0, 0);"),
                          "points 5 7 9 | links "),
                       at(idQuery, "points 5 7 9 | links "),
                       at(QStringLiteral("INSERT INTO link VALUES (NULL, 5, 9, 0, 0);"),
                          "points 5 7 9 | links 1"),
                       at(idQuery, "points 5 7 9 | links 1"),
                       at(QStringLiteral("INSERT INTO link VALUES (NULL, 7, 9, 0, 0);"),
                          "points 5 7 9 | links 1 2"),
                       at(idQuery, "points 5 7 9 | links 1 2"),
                       at(QStringLiteral("commit"), "points 5 7 9 | links 1 2 3"),
                       at(QStringLiteral("after"), "points 5 7 9 | links 1 2 3")};
    QTest::newRow("linkAllSelectedPoints with one point opens no transaction")
        << none << QList<int>{7} << "linkAllSelectedPoints"
        << QStringList{at(QStringLiteral("after"), "points 5 7 9 | links ")};
}

void TestGpsDatabase::statementsOfEdits()
{
    QFETCH(QStringList, links);
    QFETCH(QList<int>, selected);
    QFETCH(QString, edit);
    QFETCH(QStringList, statements);

    QString sql = QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (5, 5, 5, 5, 'p5'), "
                                 "(7, 7, 7, 7, 'p7'), (9, 9, 9, 9, 'p9');");
    for (const QString& link : links) {
        const QStringList values = link.split(QLatin1Char(' '));
        sql +=
            QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (%1, "
                           "%2, %3);")
                .arg(values.at(0), values.at(1), values.at(2));
    }
    const QString file = path(QStringLiteral("traced.db3"));
    createRouteFile(file, sql);

    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    // Done before recording starts, so the log holds the edit alone.
    for (int id : selected)
        db.setPointSelected(db.points().at(id).get(), true);
    const QStringList words = edit.split(QLatin1Char(' '));
    const auto point = [&db](const QString& id) { return db.points().at(id.toInt()); };

    StatementLog log;
    // Set after the store is complete; from here on the entries carry its memory as well.
    log.db = &db;
    statementLog = &log;
    if (edit == QLatin1String("addPoint"))
        db.addPoint(1, -2, 3, QStringLiteral("new"));
    else if (words.at(0) == QLatin1String("addLink"))
        db.addLink(point(words.at(1)).get(), point(words.at(2)).get(),
                   words.at(3) == QLatin1String("1"));
    else if (words.at(0) == QLatin1String("removeLink"))
        db.removeLink(db.links().at(words.at(1).toInt()));
    else if (words.at(0) == QLatin1String("removePoint"))
        db.removePoint(point(words.at(1)));
    else if (edit == QLatin1String("removeSelectedPoints"))
        db.removeSelectedPoints();
    else if (edit == QLatin1String("removeLinksOfSelectedPoints"))
        db.removeLinksOfSelectedPoints();
    else if (edit == QLatin1String("linkAllSelectedPoints"))
        db.linkAllSelectedPoints();
    statementLog = nullptr;
    // Added by hand once the edit has returned, so each row also states what memory holds after
    // the commit.
    log.entries << QStringLiteral("after | ") + memoryOf(db);

    QCOMPARE(log.entries, statements);
}

void TestGpsDatabase::refusesFilesThatAreNotRouteDatabases_data()
{
    QTest::addColumn<QByteArray>("contents"); // written as the file
    QTest::addColumn<QString>("sql");         // or run on it when contents is empty
    QTest::addColumn<QString>("reason");

    QByteArray noise(8192, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(20240611);
    for (char& byte : noise)
        byte = char(generator.bounded(256));

    // SQLite takes an empty file for a valid database without tables, so it is refused for the
    // missing table and not for its format.
    QTest::newRow("zero-byte file") << QByteArray() << QString() << "point";
    QTest::newRow("random bytes") << noise << QString() << "not a database";
    QTest::newRow("text file") << QByteArray("x;y;z\n1;2;3\n") << QString() << "not a database";
    QTest::newRow("SQLite file without route tables")
        << QByteArray()
        << "CREATE TABLE players (id INTEGER, name TEXT); INSERT INTO players "
           "VALUES (1, 'a');"
        << "point";
    QTest::newRow("SQLite file with only table point")
        << QByteArray() << PointSchema + QStringLiteral("; INSERT INTO point (x) VALUES (1);")
        << "point";
}

void TestGpsDatabase::refusesFilesThatAreNotRouteDatabases()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, sql);
    QFETCH(QString, reason);

    const QString file = path(QStringLiteral("foreign.db3"));
    // Chosen by sql and not by contents: the row with the empty file has neither, and opening the
    // file for writing without writing creates it with no bytes.
    if (sql.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(contents), qint64(contents.size()));
    } else {
        Connection connection(file);
        QVERIFY(connection.exec(sql));
    }
    const QByteArray before = fileContents(file);

    GpsDatabase db(file);
    QVERIFY(!db.isOpen());
    QVERIFY(db.errorString().contains(file));
    QVERIFY2(db.errorString().contains(reason), qPrintable(db.errorString()));
    QVERIFY(db.points().empty());

    // Attached after construction, so it counts the report of the edit below. The failed opening
    // itself is told through errorString().
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QVERIFY(!db.addPoint(1, 2, 3, QStringLiteral("lost")));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(file));
    QVERIFY(db.points().empty());

    QCOMPARE(fileContents(file), before);
    // A journal would show that a write had been started on a file that is not the store's.
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestGpsDatabase::unopenablePath()
{
    // SQLite creates a missing file but no missing folder, so opening has to fail. The last line
    // of the test makes sure that the store does not create the folder either.
    const QString file = path(QStringLiteral("missing-folder/route.db3"));
    GpsDatabase db(file);
    QVERIFY(!db.isOpen());
    QVERIFY(db.errorString().contains(file));
    QVERIFY(db.points().empty());

    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QVERIFY(!db.addPoint(1, 2, 3, QStringLiteral("lost")));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(file));

    // Edits that get objects from elsewhere only report, too.
    GpsPoint a;
    GpsPoint b;
    // Neither point belongs to a store. The call reports and leaves both lists empty, so no half
    // of a link remains.
    db.addLink(&a, &b, false);
    QVERIFY(a.links().isEmpty());
    auto point = std::make_shared<GpsPoint>();
    db.renamePoint(point, QStringLiteral("lost"));
    db.removePoint(point);
    db.linkAllSelectedPoints();
    db.removeSelectedPoints();
    db.beginTransaction();
    db.commitTransaction();
    db.clearSelection();
    // The four are addPoint, addLink, renamePoint and removePoint. With nothing selected the two
    // calls on the selection have nothing to do, and the empty transaction and clearSelection()
    // write nothing, so these stay silent.
    QCOMPARE(failed.count(), 4);
    QVERIFY(db.points().empty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("missing-folder"))));
}

// The fixture for the edit rows: points 5, 7 and 9 (at 5,5,5 / 7,7,7 /
// 9,9,9), the given links (ids from 1) and the given selection.
void TestGpsDatabase::edits_data()
{
    QTest::addColumn<QStringList>("links");   // "start end one_way"
    QTest::addColumn<QList<int>>("selected"); // point ids
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("log"); // rows changed, in order
    QTest::addColumn<quint32>("commits");

    const QStringList none;
    // The log comes from triggers in the file and reads id, x, y, z, name, radius, temp_point.
    // REAL columns print as 1.0, and the closing 0.0 and 0 are the defaults of columns that the
    // store does not set.
    QTest::newRow("addPoint") << none << QList<int>() << "addPoint"
                              << texts({"point+ 10 1.0 -2.0 3.0 'new' 0.0 0"}) << 1u;
    // A null QString is stored as an empty text. quote() prints it as '', where a NULL would
    // appear as NULL.
    QTest::newRow("addPoint with empty name") << none << QList<int>() << "addPoint unnamed"
                                              << texts({"point+ 10 0.0 0.0 0.0 '' 0.0 0"}) << 1u;
    QTest::newRow("addLink two-way")
        << none << QList<int>() << "addLink 5 9 0" << texts({"link+ 1 5 9 0 0"}) << 1u;
    QTest::newRow("addLink one-way")
        << none << QList<int>() << "addLink 9 5 1" << texts({"link+ 1 9 5 1 0"}) << 1u;
    // The existing link joins the pair already, so the call changes nothing, although it asks for
    // the other direction and for one-way.
    QTest::newRow("addLink when the reverse link exists")
        << texts({"7 5 0"}) << QList<int>() << "addLink 5 7 1" << QStringList() << 0u;
    QTest::newRow("addLink when the same link exists")
        << texts({"5 7 0"}) << QList<int>() << "addLink 5 7 0" << QStringList() << 0u;
    QTest::newRow("renamePoint writes the name only")
        << none << QList<int>() << "renamePoint" << texts({"point= 5 5.0 5.0 5.0 'moved'"}) << 1u;
    // The test passes -10.9 and expects -10, so the fraction is cut off. Rounding as in loading
    // would give -11.
    QTest::newRow("setPointCoordinate truncates and writes that coordinate")
        << none << QList<int>() << "setPointCoordinate" << texts({"point= 5 5.0 -10.0 5.0 'p5'"})
        << 1u;
    QTest::newRow("movePoint writes x and y")
        << none << QList<int>() << "movePoint" << texts({"point= 5 12.0 -3.0 5.0 'p5'"}) << 1u;
    QTest::newRow("removeLink") << texts({"5 7 0", "7 9 0"}) << QList<int>() << "removeLink 2"
                                << texts({"link- 2"}) << 1u;
    // The points are given as 5 and 7 while the one-way link runs from 7 to 5; the pair counts,
    // not the direction.
    QTest::newRow("removeLinkBetween against the direction")
        << texts({"7 5 1"}) << QList<int>() << "removeLinkBetween 5 7" << texts({"link- 1"}) << 1u;
    QTest::newRow("removeLinkBetween unlinked points")
        << texts({"7 5 1"}) << QList<int>() << "removeLinkBetween 5 9" << QStringList() << 0u;
    QTest::newRow("removePoint deletes its links first")
        << texts({"5 7 0", "9 7 1", "5 9 0"}) << QList<int>() << "removePoint 7"
        << texts({"link- 1", "link- 2", "point- 7"}) << 1u;
    // The link from 7 to itself stands twice in the list of point 7 but is deleted once.
    QTest::newRow("removePoint with a link to itself")
        << texts({"7 7 0", "5 7 0"}) << QList<int>() << "removePoint 7"
        << texts({"link- 1", "link- 2", "point- 7"}) << 1u;
    // Selected as 9, 5 but handled in id order: point 5 with link 1, then point 9 with link 2.
    // Point 7 is left without links.
    QTest::newRow("removeSelectedPoints")
        << texts({"5 7 0", "7 9 0"}) << QList<int>{9, 5} << "removeSelectedPoints"
        << texts({"link- 1", "point- 5", "link- 2", "point- 9"}) << 1u;
    QTest::newRow("removeSelectedPoints with nothing selected")
        << texts({"5 7 0"}) << QList<int>() << "removeSelectedPoints" << QStringList() << 0u;
    QTest::newRow("removeLinksOfSelectedPoints deletes a shared link once")
        << texts({"5 7 0", "9 7 0", "5 9 1"}) << QList<int>{5, 7} << "removeLinksOfSelectedPoints"
        << texts({"link- 1", "link- 3", "link- 2"}) << 1u;
    QTest::newRow("removeLinksOfSelectedPoints with a link to itself")
        << texts({"7 7 0", "7 9 0"}) << QList<int>{7} << "removeLinksOfSelectedPoints"
        << texts({"link- 1", "link- 2"}) << 1u;
    QTest::newRow("linkAllSelectedPoints")
        << none << QList<int>{9, 7, 5} << "linkAllSelectedPoints"
        << texts({"link+ 1 5 7 0 0", "link+ 2 5 9 0 0", "link+ 3 7 9 0 0"}) << 1u;
    // Link 1 joins 9 and 5 one-way. That is enough for the pair to be skipped, so the new links
    // are 2 and 3.
    QTest::newRow("linkAllSelectedPoints skips linked pairs")
        << texts({"9 5 1"}) << QList<int>{5, 7, 9} << "linkAllSelectedPoints"
        << texts({"link+ 2 5 7 0 0", "link+ 3 7 9 0 0"}) << 1u;
    QTest::newRow("linkAllSelectedPoints with one point selected")
        << none << QList<int>{7} << "linkAllSelectedPoints" << QStringList() << 0u;
    QTest::newRow("transaction pair groups edits")
        << none << QList<int>() << "transaction"
        << texts({"point+ 10 1.0 1.0 1.0 'a' 0.0 0", "link+ 1 5 10 0 0",
                  "point+ 11 2.0 2.0 2.0 'b' 0.0 0"})
        << 1u;
    // linkAllSelectedPoints() opens a transaction of its own inside the one of the test. The inner
    // commit must not write, so the counter rises by one for both edits together.
    QTest::newRow("nested transaction pairs commit once")
        << none << QList<int>{5, 9} << "nested transaction"
        << texts({"link+ 1 5 9 0 0", "point+ 10 3.0 3.0 3.0 'c' 0.0 0"}) << 1u;
}

void TestGpsDatabase::edits()
{
    QFETCH(QStringList, links);
    QFETCH(QList<int>, selected);
    QFETCH(QString, edit);
    QFETCH(QStringList, log);
    QFETCH(quint32, commits);

    QString sql = QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (5, 5, 5, 5, 'p5'), "
                                 "(7, 7, 7, 7, 'p7'), (9, 9, 9, 9, 'p9');");
    for (const QString& link : links) {
        const QStringList values = link.split(QLatin1Char(' '));
        sql +=
            QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (%1, "
                           "%2, %3);")
                .arg(values.at(0), values.at(1), values.at(2));
    }
    const QString file = path(QStringLiteral("edits.db3"));
    // The triggers are created after the fixture rows, so oplog starts out empty. They write
    // within the transaction of the edit itself, which means that an edit rolled back leaves no
    // entry and that logging adds no commit.
    createRouteFile(file, sql + QLatin1String(OperationLog));

    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    for (int id : selected)
        db.setPointSelected(db.points().at(id).get(), true);
    const auto point = [&db](const QString& id) { return db.points().at(id.toInt()); };
    const QStringList words = edit.split(QLatin1Char(' '));
    // Read after the store has opened, so that the difference counts the commits of the edit
    // alone.
    const quint32 before = commitCount(file);

    if (edit == QLatin1String("addPoint")) {
        const auto added = db.addPoint(1, -2, 3, QStringLiteral("new"));
        QVERIFY(added);
        QCOMPARE(added->id(), 10);
        QCOMPARE(added->position(), QVector3D(1, -2, 3));
        QCOMPARE(added->name(), QStringLiteral("new"));
        // The store holds the very object it returned, not a copy.
        QCOMPARE(db.points().at(10), added);
    } else if (edit == QLatin1String("addPoint unnamed")) {
        QVERIFY(db.addPoint(0, 0, 0, QString()));
    } else if (words.at(0) == QLatin1String("addLink")) {
        db.addLink(point(words.at(1)).get(), point(words.at(2)).get(),
                   words.at(3) == QLatin1String("1"));
    } else if (edit == QLatin1String("renamePoint")) {
        const auto renamed = point(QStringLiteral("5"));
        QVERIFY(db.renamePoint(renamed, QStringLiteral("moved")));
        QCOMPARE(renamed->name(), QStringLiteral("moved"));
    } else if (edit == QLatin1String("setPointCoordinate")) {
        const auto moved = point(QStringLiteral("5"));
        QVERIFY(db.setPointCoordinate(moved, GpsDatabase::Axis::Y, -10.9));
        // Memory holds what the file holds.
        QCOMPARE(moved->position(), QVector3D(5.0f, -10.0f, 5.0f));
    } else if (edit == QLatin1String("movePoint")) {
        const auto moved = point(QStringLiteral("5"));
        QVERIFY(db.movePoint(moved, 12, -3));
        QCOMPARE(moved->position(), QVector3D(12.0f, -3.0f, 5.0f));
    } else if (words.at(0) == QLatin1String("removeLink")) {
        db.removeLink(db.links().at(words.at(1).toInt()));
    } else if (words.at(0) == QLatin1String("removeLinkBetween")) {
        db.removeLinkBetween(point(words.at(1)).get(), point(words.at(2)).get());
    } else if (words.at(0) == QLatin1String("removePoint")) {
        // This shared pointer keeps the object alive after its removal, so its list of links can
        // still be looked at. The call below is given the store's own map entry, the one that the
        // removal erases.
        const auto removed = point(words.at(1));
        db.removePoint(db.points().at(removed->id()));
        QVERIFY(removed->links().isEmpty());
        QCOMPARE(db.points().count(removed->id()), size_t(0));
    } else if (edit == QLatin1String("removeSelectedPoints")) {
        db.removeSelectedPoints();
    } else if (edit == QLatin1String("removeLinksOfSelectedPoints")) {
        db.removeLinksOfSelectedPoints();
    } else if (edit == QLatin1String("linkAllSelectedPoints")) {
        db.linkAllSelectedPoints();
    } else if (edit == QLatin1String("transaction")) {
        db.beginTransaction();
        const auto a = db.addPoint(1, 1, 1, QStringLiteral("a"));
        db.addLink(point(QStringLiteral("5")).get(), a.get(), false);
        db.addPoint(2, 2, 2, QStringLiteral("b"));
        db.commitTransaction();
    } else if (edit == QLatin1String("nested transaction")) {
        // Mixes an edit that groups its own steps with a plain one.
        db.beginTransaction();
        db.linkAllSelectedPoints();
        db.addPoint(3, 3, 3, QStringLiteral("c"));
        db.commitTransaction();
    } else {
        QFAIL("unknown edit");
    }

    QCOMPARE(failed.count(), 0);
    Connection connection(file);
    QCOMPARE(connection.column(QStringLiteral("SELECT op FROM oplog ORDER BY seq;")), log);
    // Subtracting the value from before leaves out the commits that built the fixture.
    QCOMPARE(commitCount(file) - before, commits);
    // Memory and file agree after every edit.
    QCOMPARE(linkRows(db), fileLinkRows(connection));
    QCOMPARE(pointIds(db), connection.column(QStringLiteral("SELECT id FROM point ORDER BY id;")));
    QVERIFY(graphIsConsistent(db));

    db.clearSelection();
    for (const auto& entry : db.points())
        QVERIFY(!entry.second->isSelected());
}

void TestGpsDatabase::nameWithQuotesRoundTrips()
{
    const QString file = path(QStringLiteral("names.db3"));
    // Pasted into a statement, this text would end the literal and run what follows it; stored as
    // a value, it comes back unchanged.
    const QString added = QStringLiteral("O'Neil's \"camp\"; DROP TABLE point; --");
    // The %1 would be replaced if the name went through QString::arg() as part of a pattern, and
    // the question mark would count as a parameter if it became part of the SQL.
    const QString updated = QStringLiteral("it's ' '' %1 ?");
    int addedId = -1;
    int updatedId = -1;
    {
        GpsDatabase db(file);
        addedId = db.addPoint(1, 1, 1, added)->id();
        const auto point = db.addPoint(2, 2, 2, QString());
        updatedId = point->id();
        QVERIFY(db.renamePoint(point, updated));
    }
    Connection connection(file);
    QCOMPARE(connection.column(QStringLiteral("SELECT name FROM point ORDER BY id;")),
             QStringList({added, updated}));

    // Reads both names through a new store, so writing and loading are checked together with the
    // file.
    GpsDatabase reopened(file);
    QCOMPARE(reopened.points().at(addedId)->name(), added);
    QCOMPARE(reopened.points().at(updatedId)->name(), updated);
}

void TestGpsDatabase::failedStatementsAreReported_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("pointsAfter");
    QTest::addColumn<QStringList>("linksAfter");

    QTest::newRow("point INSERT") << "BEFORE INSERT ON point"
                                  << "addPoint" << texts({"1", "2", "3"}) << texts({"1 1 2 0"});
    QTest::newRow("link INSERT") << "BEFORE INSERT ON link"
                                 << "addLink" << texts({"1", "2", "3"}) << texts({"1 1 2 0"});
    QTest::newRow("point UPDATE") << "BEFORE UPDATE ON point"
                                  << "renamePoint" << texts({"1", "2", "3"}) << texts({"1 1 2 0"});
    QTest::newRow("link DELETE") << "BEFORE DELETE ON link"
                                 << "removeLink" << texts({"1", "2", "3"}) << texts({"1 1 2 0"});
    // Removing point 2 deletes link 1 first, which succeeds, and fails at the point. The link has
    // to come back in memory and in the file.
    QTest::newRow("point DELETE after its link")
        << "BEFORE DELETE ON point"
        << "removePoint" << texts({"1", "2", "3"}) << texts({"1 1 2 0"});
}

// A refused statement is reported once with the file and the reason, and
// memory is left exactly as the file holds it: the whole edit is undone,
// also the parts whose statements had succeeded.
void TestGpsDatabase::failedStatementsAreReported()
{
    QFETCH(QString, trigger);
    QFETCH(QString, edit);
    QFETCH(QStringList, pointsAfter);
    QFETCH(QStringList, linksAfter);

    const QString file = path(QStringLiteral("refusing.db3"));
    // RAISE(ABORT) takes back the refused statement but leaves the transaction open. Undoing the
    // statements before it is left to the store.
    createRouteFile(file, QStringLiteral("INSERT INTO point (x, y, z) VALUES (1, 1, 1), (2, 2, 2), "
                                         "(3, 3, 3);"
                                         "INSERT INTO link (start_point_id, end_point_id) VALUES "
                                         "(1, 2);"
                                         "CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, "
                                         "'refused by trigger'); END;")
                              .arg(trigger));
    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    // Held to check the very objects afterwards, and not just what the store lists under their
    // ids.
    const auto first = db.points().at(1);
    const auto third = db.points().at(3);

    if (edit == QLatin1String("addPoint")) {
        QVERIFY(!db.addPoint(4, 4, 4, QStringLiteral("refused")));
    } else if (edit == QLatin1String("addLink")) {
        db.addLink(first.get(), third.get(), true);
        QCOMPARE(first->links().size(), 1);
        QVERIFY(third->links().isEmpty());
    } else if (edit == QLatin1String("renamePoint")) {
        QVERIFY(!db.renamePoint(first, QStringLiteral("refused")));
        // The name was NULL in the file, which loads as an empty string; the refused text must not
        // stay behind.
        QCOMPARE(first->name(), QString());
    } else if (edit == QLatin1String("removeLink")) {
        db.removeLink(db.links().at(1));
    } else {
        db.removePoint(db.points().at(2));
    }

    QCOMPARE(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.contains(file), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("refused by trigger")), qPrintable(message));
    QCOMPARE(pointIds(db), pointsAfter);
    QCOMPARE(linkRows(db), linksAfter);
    QVERIFY(graphIsConsistent(db));

    // The store goes on writing after a failure.
    QVERIFY(db.isOpen());
    Connection connection(file);
    // Dropping the trigger needs the write lock, and this connection does not wait for it, so
    // success also shows that the failed edit left no lock. The store then has to cope with a
    // schema changed under it.
    QVERIFY(connection.exec(QStringLiteral("DROP TRIGGER refuse;")));
    QVERIFY(db.addPoint(8, 8, 8, QStringLiteral("later")));
    QCOMPARE(failed.count(), 1);
}

void TestGpsDatabase::waitsForLocksOfOtherPrograms_data()
{
    QTest::addColumn<QString>("lock");

    // The other program may write and the store cannot start writing until it is done.
    QTest::newRow("write lock") << "BEGIN IMMEDIATE; INSERT INTO point (name) VALUES ('other');";
    // A reader lets the store prepare its changes but holds up the commit, so the waiting happens
    // at a later point than with the write lock.
    QTest::newRow("read transaction") << "BEGIN; SELECT count(*) FROM point;";
}

void TestGpsDatabase::waitsForLocksOfOtherPrograms()
{
    QFETCH(QString, lock);

    const QString file = path(QStringLiteral("shared.db3"));
    createRouteFile(file, QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0);"));
    GpsDatabase db(file);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);

    // Another program takes the lock and lets it go about a second later.
    std::promise<bool> locked;
    // SQLite locks work between connections, so a thread with its own connection acts like another
    // program.
    std::thread other([&file, &lock, &locked] {
        Connection connection(file);
        // Signalled after the lock is taken. Without this the store could finish its edit before
        // the thread got that far, and nothing would be waited for.
        locked.set_value(connection.exec(lock));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        connection.exec(QStringLiteral("COMMIT;"));
    });
    QVERIFY(locked.get_future().get());
    // No busy timeout is set in this test, so the store's own default has to outlast the second
    // for which the lock is held.
    const auto point = db.addPoint(1, 2, 3, QStringLiteral("mine"));
    db.beginTransaction();
    db.addLink(db.points().begin()->second.get(), point.get(), false);
    db.commitTransaction();
    other.join();

    QVERIFY(point);
    QCOMPARE(failed.count(), 0);
    Connection connection(file);
    // Looks for the name and not for an exact list, because in the write lock row the other
    // program adds a point too.
    QVERIFY(connection.column(QStringLiteral("SELECT name FROM point;"))
                .contains(QStringLiteral("mine")));
    QCOMPARE(fileLinkRows(connection), linkRows(db));
    QCOMPARE(linkRows(db).size(), 1);
}

// The world model opens the new store before it deletes the old one.
void TestGpsDatabase::replacedStoreKeepsWorking()
{
    const QString first = path(QStringLiteral("first.db3"));
    const QString second = path(QStringLiteral("second.db3"));
    // Both stores are open on different files for a while. The old one goes on writing after the
    // new one has opened, and the new one after the old one is gone, so neither may depend on a
    // connection that they share.
    auto old = std::make_unique<GpsDatabase>(first);
    const auto a = old->addPoint(1, 1, 1, QStringLiteral("a"));
    auto current = std::make_unique<GpsDatabase>(second);
    QVERIFY(old->isOpen());
    QVERIFY(current->isOpen());

    const auto b = old->addPoint(2, 2, 2, QStringLiteral("b"));
    old->addLink(a.get(), b.get(), true);
    const auto c = current->addPoint(3, 3, 3, QStringLiteral("c"));
    QVERIFY(b);
    QVERIFY(c);
    // Closes the first file while the second store is in use; the edits below show that it took
    // nothing of the second with it.
    old.reset();

    const auto d = current->addPoint(4, 4, 4, QStringLiteral("d"));
    current->addLink(c.get(), d.get(), false);
    QVERIFY(d);

    Connection firstFile(first);
    QCOMPARE(firstFile.column(QStringLiteral("SELECT name FROM point ORDER BY id;")),
             QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(fileLinkRows(firstFile), texts({"1 1 2 1"}));
    Connection secondFile(second);
    QCOMPARE(secondFile.column(QStringLiteral("SELECT name FROM point ORDER BY id;")),
             QStringList({QStringLiteral("c"), QStringLiteral("d")}));
    QCOMPARE(fileLinkRows(secondFile), linkRows(*current));
}

void TestGpsDatabase::faultsLeaveMemoryAsTheFile_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("fault");

    const char* edits[] = {"addPoint",
                           "addLink",
                           "renamePoint",
                           "setPointCoordinate",
                           "movePoint",
                           "removeLink",
                           "removePoint",
                           "removeSelectedPoints",
                           "removeLinksOfSelectedPoints",
                           "linkAllSelectedPoints",
                           "point with links"};
    // These texts select the branch in the test, and rows whose name contains "lock" or "reader"
    // are treated as waiting for a lock. A renamed or new fault has to keep to that. The first
    // three come from the file layer and fail at once.
    const char* faults[] = {"disk full", "sync error", "commit write error", "write lock held",
                            "reader blocks the commit"};
    for (const char* edit : edits) {
        for (const char* fault : faults) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(edit), QLatin1String(fault))))
                << QString::fromLatin1(edit) << QString::fromLatin1(fault);
        }
    }
}

// Whatever fails, the transaction is rolled back, memory is exactly what the
// file holds, the user hears of it once, no lock stays behind, and later
// edits carry on and still match the file, also after reopening it.
void TestGpsDatabase::faultsLeaveMemoryAsTheFile()
{
    QFETCH(QString, edit);
    QFETCH(QString, fault);

    const QString file = QFileInfo(path(QStringLiteral("faults.db3"))).absoluteFilePath();
    createFaultFixture(file);
    GpsDatabase db(file);
    QVERIFY(db.isOpen());
    // Short, since the lock is not released during the edit and the store waits for the whole of
    // it.
    db.setBusyTimeout(50);
    for (PointId id : {2, 3, 4})
        db.setPointSelected(db.points().at(id).get(), true);
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
    const QString before = RouteFileCheck::dump(db);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QSignalSpy waits(&db, &GpsDatabase::lockWaitStarted);
    QSignalSpy changes(&db, &GpsDatabase::changed);

    // The event loop runs while the store waits for a lock.
    int ticks = 0;
    QTimer ticker;
    // The ticks rise just while an event loop runs. In the rows with a lock they show that the
    // interface stays alive while the edit waits.
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(5);

    const bool locked =
        fault.contains(QLatin1String("lock")) || fault.contains(QLatin1String("reader"));
    {
        Connection other(file);
        if (fault == QLatin1String("disk full"))
            FaultyVfs::arm(FaultyVfs::Fault::DiskFull, file);
        else if (fault == QLatin1String("sync error"))
            FaultyVfs::arm(FaultyVfs::Fault::SyncError, file);
        else if (fault == QLatin1String("commit write error"))
            FaultyVfs::arm(FaultyVfs::Fault::CommitWriteError, file);
        else if (fault == QLatin1String("write lock held"))
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));
        else
            QVERIFY(other.exec(QStringLiteral("BEGIN; SELECT count(*) FROM point;")));
        // By now either a fault is armed or the other connection holds its lock, so the edit has
        // to fail somewhere on its way, at a statement or at the commit.
        runEdit(db, edit);
        FaultyVfs::clear();
        if (locked)
            QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
        else
            QVERIFY(FaultyVfs::failures() > 0);
    }
    ticker.stop();

    // One report even where the edit consists of several steps, as in "point with links".
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(file),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
    QCOMPARE(RouteFileCheck::dump(db), before);
    QVERIFY(selectionIsConsistent(db));
    QCOMPARE(db.selectedCount(), size_t(3));
    // Only memory that was changed and brought back is announced.
    for (const QList<QVariant>& change : changes)
        QVERIFY(change.at(0).value<GraphChange>().isEverything());
    // One wait for a whole edit: after the first wait has run out, later steps do not wait again.
    // Faults of the file layer start none.
    QCOMPARE(waits.count(), locked ? 1 : 0);
    if (locked)
        QVERIFY(ticks > 0);

    // The store carries on.
    const auto added = db.addPoint(70, 70, 7, QStringLiteral("later"));
    QVERIFY(added);
    db.addLink(db.points().at(1).get(), added.get(), false);
    // The same edit now has to succeed, which it can do just if the first attempt left the ids,
    // links and selection it needs.
    runEdit(db, edit);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(RouteFileCheck::differences(db, file), QString());

    // A store that has just been opened has nothing selected, so the selection is dropped before
    // the two dumps are compared.
    db.clearSelection();
    const QString after = RouteFileCheck::dump(db);
    GpsDatabase reopened(file);
    QCOMPARE(RouteFileCheck::dump(reopened), after);
}

// A point with many links loses them one statement at a time: when a later
// statement fails, the links already deleted come back, in their order.
void TestGpsDatabase::hubRemovalFailingMidwayIsUndone()
{
    const QString file = QFileInfo(path(QStringLiteral("hub.db3"))).absoluteFilePath();
    QString sql = QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);");
    // Points 2 to 1500 each link to point 1, which makes 1499 links, and the removal has to delete
    // a row for each. That gives a failure in the middle plenty of deleted links to bring back.
    for (int i = 2; i <= 1500; ++i) {
        sql += QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (%1, %1, 0, 0);"
                              "INSERT INTO link (start_point_id, end_point_id) VALUES (%2, 1);")
                   .arg(i)
                   .arg(i);
    }
    createRouteFile(file, sql);
    GpsDatabase db(file);
    const auto hub = db.points().at(1);
    // A copy of the list, kept to compare its order and its link objects after the rollback.
    const GpsPoint::LinkList links = hub->links();
    QCOMPARE(links.size(), 1499);
    const QString before = RouteFileCheck::dump(db);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);

    // The journal takes the first pages; a later one finds the disk full.
    FaultyVfs::arm(FaultyVfs::Fault::DiskFull, file, 3);
    db.removePoint(hub);
    FaultyVfs::clear();
    // Makes sure that the removal did run into the full disk.
    QVERIFY(FaultyVfs::failures() > 0);

    QCOMPARE(failed.count(), 1);
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
    QCOMPARE(RouteFileCheck::dump(db), before);
    QVERIFY(hub->links() == links);

    db.removePoint(hub);
    // Still one report, the earlier one. The second attempt goes through, and since each link of
    // the file led to the hub, none is left.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(db.links().size(), size_t(0));
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
}

void TestGpsDatabase::changesAreAnnounced_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("change"); // empty: no notification
    QTest::addColumn<int>("selectionChanges");

    // Ids from 6 on are new ones, because the fixture ends at point 5 and link 5.
    QTest::newRow("addPoint") << "addPoint" << texts({"points added 6"}) << 0;
    QTest::newRow("addLink") << "addLink" << texts({"links added 6"}) << 0;
    QTest::newRow("renamePoint") << "renamePoint" << texts({"points renamed 2"}) << 0;
    QTest::newRow("setPointCoordinate") << "setPointCoordinate" << texts({"points moved 2"}) << 0;
    QTest::newRow("movePoint") << "movePoint" << texts({"points moved 1"}) << 0;
    // The row with id 3 is deleted as well, but it was not shown as a link, so it is not named.
    QTest::newRow("removeLink") << "removeLink" << texts({"links removed 2"}) << 0;
    // Point 3 has link 2 to point 2, link 4 to point 4 and link 5 to point 1. The point was
    // selected, and still its removal sends no selection signal.
    QTest::newRow("removePoint") << "removePoint"
                                 << texts({"points removed 3", "links removed 2 4 5"}) << 0;
    // Link 1 joins point 2 with point 1 and goes too, although point 1 stays.
    QTest::newRow("removeSelectedPoints")
        << "removeSelectedPoints" << texts({"points removed 2 3 4", "links removed 1 2 4 5"}) << 0;
    QTest::newRow("removeLinksOfSelectedPoints")
        << "removeLinksOfSelectedPoints" << texts({"links removed 1 2 4 5"}) << 0;
    QTest::newRow("linkAllSelectedPoints")
        << "linkAllSelectedPoints" << texts({"links added 6"}) << 0;
    QTest::newRow("point with links, one notification each")
        << "point with links" << texts({"points added 6", "links added 6 7 8"}) << 1;
    QTest::newRow("added and removed again: nothing") << "added and removed" << QStringList() << 0;
    QTest::newRow("added and moved: added")
        << "added and moved" << texts({"points added 6", "points renamed 1"}) << 0;
    QTest::newRow("selection only") << "selection only" << QStringList() << 1;
}

// Each outermost transaction that applied something is announced once, with
// exactly what it changed, after memory and file both hold it.
void TestGpsDatabase::changesAreAnnounced()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, change);
    QFETCH(int, selectionChanges);

    const QString file = path(QStringLiteral("announced.db3"));
    createFaultFixture(file);
    GpsDatabase db(file);
    for (PointId id : {2, 3, 4})
        db.setPointSelected(db.points().at(id).get(), true);
    QList<QStringList> changes;
    QStringList mismatches;
    // The comparison with the file runs inside the slot, at the moment of the announcement. A
    // store that announced before its commit would show a difference here.
    connect(&db, &GpsDatabase::changed, this, [&](const GraphChange& announced) {
        changes << describe(announced);
        mismatches << RouteFileCheck::differences(db, file);
    });
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);

    runEdit(db, edit);

    // An empty expectation means that no signal may come at all; a signal with an empty change
    // would fail as well.
    QCOMPARE(changes, change.isEmpty() ? QList<QStringList>() : QList<QStringList>{change});
    // Checked out here because a failing QCOMPARE inside the slot would just return from the slot.
    for (const QString& mismatch : mismatches)
        QCOMPARE(mismatch, QString());
    QCOMPARE(selection.count(), selectionChanges);
}

// The list of selected points follows selecting, removing, undo and redo of
// a removal, rolled-back selections and clearing; only selecting announces.
void TestGpsDatabase::selectionFollowsEveryPath()
{
    const QString file = path(QStringLiteral("selection.db3"));
    createFaultFixture(file);
    GpsDatabase db(file);
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);
    // Filled through the edited signal with the record of the removal, which applyEdit() later
    // takes to undo and redo it.
    std::shared_ptr<const RouteEdit> removal;
    connect(&db, &GpsDatabase::edited, this,
            [&removal](const std::shared_ptr<const RouteEdit>& edit) { removal = edit; });
    // Selected as 4, 2, 3 and listed as 2, 3, 4: the list goes by id and not by the order of
    // selecting.
    for (PointId id : {4, 2, 3})
        db.setPointSelected(db.points().at(id).get(), true);
    QCOMPARE(selectedIds(db), (QList<PointId>{2, 3, 4}));
    QCOMPARE(selection.count(), 3);

    // A removed point leaves the list; a point outside the store never joins.
    const std::shared_ptr<GpsPoint> two = db.points().at(2);
    db.removePoint(two);
    QVERIFY(removal);
    QCOMPARE(selectedIds(db), (QList<PointId>{3, 4}));
    GpsPoint stray;
    // Carries the id of a real point, so an answer by id would select that point or list this one.
    stray.setId(1);
    db.setPointSelected(&stray, true);
    QCOMPARE(selectedIds(db), (QList<PointId>{3, 4}));
    // Three signals came from the selecting above and the fourth from the call on the stray point.
    // Removing a selected point sends none, as changesAreAnnounced() shows too.
    QCOMPARE(selection.count(), 4);

    // Undo brings the point back unselected, redo takes it away again.
    QVERIFY(db.applyEdit(*removal, true, QStringLiteral("%1")));
    QVERIFY(db.points().count(2));
    QVERIFY(graphIsConsistent(db));
    QCOMPARE(selectedIds(db), (QList<PointId>{3, 4}));
    // The second argument chooses the direction: true undoes the recorded edit, false carries it
    // out again.
    QVERIFY(db.applyEdit(*removal, false, QStringLiteral("%1")));
    QVERIFY(graphIsConsistent(db));
    QCOMPARE(selectedIds(db), (QList<PointId>{3, 4}));

    // A transaction that fails takes its selection changes back.
    {
        Connection other(file);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));
        db.setBusyTimeout(20);
        db.beginTransaction();
        // Changing the selection needs no lock and takes effect in memory at once. The removal
        // further down is what meets the lock, and its failure has to take back the two selection
        // changes made before it.
        db.setPointSelected(db.points().at(1).get(), true);
        db.setPointSelected(db.points().at(3).get(), false);
        db.removePoint(db.points().at(4));
        QVERIFY(!db.commitTransaction());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
    }
    QVERIFY(graphIsConsistent(db));
    QCOMPARE(selectedIds(db), (QList<PointId>{3, 4}));

    // Counted afresh, because this test makes no statement about signals during the failed
    // transaction.
    const int before = selection.count();
    db.clearSelection();
    QVERIFY(graphIsConsistent(db));
    QCOMPARE(selectedIds(db), QList<PointId>());
    QCOMPARE(selection.count(), before + 1);
    // Nothing is selected any more, so the second call announces nothing.
    db.clearSelection();
    QCOMPARE(selection.count(), before + 1);
}

void TestGpsDatabase::wholeSelectionAtOnce_data()
{
    // Points of the fault fixture; 0 stands for a point object of no store,
    // -1 for point 1 of a second store of the same file.
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("given");
    // "alone", "committed", "failed": inside a transaction that cannot take
    // the write lock (to remove point 5), "removed": inside one that removes
    // point 4 and cannot commit (another reader holds the file), "outside":
    // inside one whose removal of point 5 another program refuses after it
    // removed point 3.
    QTest::addColumn<QString>("transaction");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("announced");

    QTest::newRow("any order, repeats once")
        << QList<int>{2, 3} << QList<int>{5, 1, 5, 3} << "alone" << QList<int>{1, 3, 5} << 1;
    QTest::newRow("points of no store or another store left out")
        << QList<int>() << QList<int>{0, -1, 4} << "alone" << QList<int>{4} << 1;
    QTest::newRow("the same points again announce nothing")
        << QList<int>{2, 3} << QList<int>{3, 2, 3} << "alone" << QList<int>{2, 3} << 0;
    QTest::newRow("none") << QList<int>{1, 4} << QList<int>() << "alone" << QList<int>() << 1;
    // setSelection() replaces 2 by 3 and 4, and the transaction then adds point 1 by itself. Both
    // changes together give one signal, sent for the transaction.
    QTest::newRow("committed with other selections, announced once")
        << QList<int>{2} << QList<int>{4, 3} << "committed" << QList<int>{1, 3, 4} << 1;
    QTest::newRow("rolled back to the selection before")
        << QList<int>{2, 4} << QList<int>{1, 3, 5} << "failed" << QList<int>{2, 4} << 0;
    // Point 4 is in the old and in the new selection and is removed after that. The rollback
    // brings the point back and has to select it again.
    QTest::newRow("rolled back with a selected point removed after it")
        << QList<int>{2, 4} << QList<int>{3, 4} << "removed" << QList<int>{2, 4} << 0;
    // Point 3 was selected before but is gone from the file by the time of the rollback. Memory
    // follows the file, so of 2 and 3 just 2 returns.
    QTest::newRow("rolled back without a point removed meanwhile elsewhere")
        << QList<int>{2, 3} << QList<int>{4} << "outside" << QList<int>{2} << 0;
}

// setSelection() makes the points given the whole selection, flags and list
// alike, leaves out pointers that are not the store's own, announces once,
// and a rollback restores exactly the selection it replaced.
void TestGpsDatabase::wholeSelectionAtOnce()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, given);
    QFETCH(QString, transaction);
    QFETCH(QList<int>, after);
    QFETCH(int, announced);

    const QString file = path(QStringLiteral("whole-selection.db3"));
    SelectionFixture fixture(file, before);
    GpsDatabase& db = fixture.db;
    std::vector<GpsPoint*> points;
    for (int id : given)
        points.push_back(fixture.point(id));
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);

    if (transaction == QLatin1String("alone")) {
        db.setSelection(points);
    } else {
        Connection other(file);
        const bool committed = transaction == QLatin1String("committed");
        const bool removing = transaction == QLatin1String("removed");
        const bool outside = transaction == QLatin1String("outside");
        const bool locked = removing || transaction == QLatin1String("failed");
        if (locked) {
            // The read transaction lets the removal happen in memory and stops the commit, while
            // BEGIN IMMEDIATE refuses the removal itself. The two rows thus roll back from
            // different states.
            QVERIFY(other.exec(removing ? QStringLiteral("BEGIN; SELECT count(*) FROM point;")
                                        : QStringLiteral("BEGIN IMMEDIATE;")));
        }
        db.setBusyTimeout(20);
        db.beginTransaction();
        db.setSelection(points);
        if (outside) {
            // The other connection can write at this point because the open transaction has
            // changed nothing but the selection and holds no lock on the file yet.
            QVERIFY(other.exec(QStringLiteral("DELETE FROM point WHERE id = 3;"
                                              "CREATE TRIGGER refuse BEFORE DELETE ON point "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;")));
            db.removePoint(db.points().at(5));
        } else if (committed) {
            db.setPointSelected(db.points().at(1).get(), true);
        } else {
            db.removePoint(db.points().at(removing ? 4 : 5));
            // With a reader in the way point 4 has left memory before the commit, so four points
            // remain. With the write lock held the removal of point 5 was refused at once and all
            // five are there.
            QCOMPARE(db.points().size(), size_t(removing ? 4 : 5));
        }
        QCOMPARE(db.commitTransaction(), committed);
        if (locked)
            QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
    }

    QList<PointId> expected;
    for (int id : after)
        expected << id;
    QCOMPARE(selectedIds(db), expected);
    QVERIFY(graphIsConsistent(db));
    // In the "outside" row point 3 was deleted by the other program, and after the rollback it is
    // missing from memory as well.
    QCOMPARE(db.points().size(), size_t(transaction == QLatin1String("outside") ? 4 : 5));
    QCOMPARE(selection.count(), announced);
    QVERIFY(!fixture.stray.isSelected());
    // Point 1 of the second store has the same id as point 1 of the first, but it is another
    // object and keeps its own flag.
    QVERIFY(fixture.second.selectedPoints().empty()
            && !fixture.second.points().at(1)->isSelected());
}

void TestGpsDatabase::selectionByIds_data()
{
    // The fault fixture's points 1 to 5, with more points added first
    // where a row says so (ids 6 on).
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<qint64>>("given");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("announced");

    QTest::newRow("repeats, in any order")
        << QList<int>() << 0 << QList<qint64>{4, 2, 4, 1} << QList<int>{1, 2, 4} << 1;
    // No point has the ids 0, 99 or -3, and 6 is the next free one. They are passed over without
    // hindering point 3.
    QTest::newRow("ids of no point left out")
        << QList<int>{5} << 0 << QList<qint64>{0, 99, -3, 3, 6} << QList<int>{3} << 1;
    QTest::newRow("the same selection, announced no more")
        << QList<int>{2, 3} << 0 << QList<qint64>{3, 2} << QList<int>{2, 3} << 0;
    QTest::newRow("nothing given") << QList<int>{1, 4} << 0 << QList<qint64>() << QList<int>() << 1;
    // Forty new points get the ids 6 to 45, so 46 and 100 lie past the last one. The ids come
    // unsorted, yet the result is in id order.
    QTest::newRow("ids far apart and past the last")
        << QList<int>{1} << 40 << QList<qint64>{44, 2, 23, 46, 45, 30, 100}
        << QList<int>{2, 23, 30, 44, 45} << 1;
}

// setSelectionByIds() makes the points of the ids given the whole
// selection, flags and list alike, and announces it once.
void TestGpsDatabase::selectionByIds()
{
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    QFETCH(QList<qint64>, given);
    QFETCH(QList<int>, after);
    QFETCH(int, announced);

    SelectionFixture fixture(path(QStringLiteral("selection-by-ids.db3")), before);
    GpsDatabase& db = fixture.db;
    // One transaction, so that the forty points make one commit. With none to add it is empty, and
    // committing it still succeeds.
    db.beginTransaction();
    for (int i = 0; i < added; ++i)
        QVERIFY(db.addPoint(i, i, 0, QString()));
    QVERIFY(db.commitTransaction());
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);
    db.setSelectionByIds(std::vector<PointId>(given.begin(), given.end()));

    QList<PointId> expected;
    for (int id : after)
        expected << id;
    QCOMPARE(selectedIds(db), expected);
    QCOMPARE(selection.count(), announced);
    // Goes through all points, so a flag left on a point that is no longer selected is found too.
    for (const auto& entry : db.points())
        QCOMPARE(entry.second->isSelected(), expected.contains(entry.first));
}

void TestGpsDatabase::selectionByGridEntries_data()
{
    // Entries as a grid of points hands them over: x the id the entry
    // carries, y the point of the fault fixture it points to (0 a point
    // object of no store, -1 point 1 of a second store of the same file).
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<QPoint>>("given");
    // Inside a transaction that cannot take the write lock, to be rolled
    // back.
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("announced");

    QTest::newRow("any order, repeats once")
        << QList<int>{2, 3} << QList<QPoint>{{5, 5}, {1, 1}, {5, 5}, {3, 3}} << false
        << QList<int>{1, 3, 5} << 1;
    // The pointer decides: {9, 1} is point 1 although it says 9, {1, 2} is point 2, and {4, 1} is
    // point 1 once more and counts once. The result is 1, 2, 3.
    QTest::newRow("an entry under another id counts under its point's")
        << QList<int>() << QList<QPoint>{{9, 1}, {3, 3}, {1, 2}, {4, 1}} << false
        << QList<int>{1, 2, 3} << 1;
    // {2, 0} names the stray point by the id that it really carries, and {1, -1} does so for the
    // point of the second store. Both fail because the store does not hold these objects.
    QTest::newRow("points of no store or another store left out")
        << QList<int>() << QList<QPoint>{{2, 0}, {1, -1}, {4, 4}} << false << QList<int>{4} << 1;
    QTest::newRow("the same points again announce nothing")
        << QList<int>{2, 3} << QList<QPoint>{{7, 3}, {2, 2}} << false << QList<int>{2, 3} << 0;
    QTest::newRow("none") << QList<int>{1, 4} << QList<QPoint>() << false << QList<int>() << 1;
    QTest::newRow("rolled back to the selection before")
        << QList<int>{2, 4} << QList<QPoint>{{1, 1}, {4, 4}, {5, 5}} << true << QList<int>{2, 4}
        << 0;
}

// Entries with ids (as the map's grid of points gives them) become the whole
// selection as the points themselves do: the ids order them, the points
// decide, and flags, list and rollback stay as for a list of points.
void TestGpsDatabase::selectionByGridEntries()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<QPoint>, given);
    QFETCH(bool, failing);
    QFETCH(QList<int>, after);
    QFETCH(int, announced);

    const QString file = path(QStringLiteral("grid-selection.db3"));
    SelectionFixture fixture(file, before);
    GpsDatabase& db = fixture.db;
    std::vector<PointSelection::Entry> entries;
    // x becomes the id and y is turned into a pointer by the fixture, so the two may disagree on
    // purpose.
    for (const QPoint& entry : given)
        entries.push_back({entry.x(), fixture.point(entry.y())});
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);

    if (failing) {
        Connection other(file);
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));
        db.setBusyTimeout(20);
        db.beginTransaction();
        db.setSelection(entries);
        // The selection alone would not touch the file. This removal is what needs the write lock
        // and makes the transaction fail.
        db.removePoint(db.points().at(5));
        QVERIFY(!db.commitTransaction());
        QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
    } else {
        db.setSelection(entries);
    }

    QList<PointId> expected;
    for (int id : after)
        expected << id;
    QCOMPARE(selectedIds(db), expected);
    QVERIFY(selectionIsConsistent(db));
    QCOMPARE(selection.count(), announced);
    QVERIFY(!fixture.stray.isSelected());
    QVERIFY(!fixture.second.points().at(1)->isSelected());
}

// Row ids are 64-bit: points and links beyond 2^31 keep their own ids through
// loading, every edit and reopening, and never stand in for others.
void TestGpsDatabase::idsBeyond32Bits()
{
    const QString file = path(QStringLiteral("large-ids.db3"));
    // The numbers are picked for what 32 bits would leave of them: 4294967297 is 2^32 + 1 and
    // would turn into 1, the id of another point, while 2^62 and the link id 2^40 would turn into
    // 0.
    createRouteFile(
        file, QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (1, 1, 1, 1, 'one'),"
                             " (4294967297, 2, 2, 2, 'two'), (4611686018427387904, 3, 3, 3, 'far');"
                             "INSERT INTO link (id, start_point_id, end_point_id, one_way) VALUES"
                             " (1, 1, 4294967297, 0), (1099511627776, 4294967297,"
                             " 4611686018427387904, 1);"));
    {
        GpsDatabase db(file);
        QCOMPARE(pointIds(db), texts({"1", "4294967297", "4611686018427387904"}));
        QCOMPARE(linkRows(db),
                 texts({"1 1 4294967297 0", "1099511627776 4294967297 4611686018427387904 1"}));
        QCOMPARE(RouteFileCheck::differences(db, file), QString());

        const qint64 two = 4294967297;
        QVERIFY(db.renamePoint(db.points().at(two), QStringLiteral("renamed")));
        QVERIFY(db.movePoint(db.points().at(two), 20, 21));
        const auto added = db.addPoint(4, 4, 4, QStringLiteral("new"));
        QVERIFY(added);
        // AUTOINCREMENT gives one more than the highest id so far, here 2^62 + 1.
        QCOMPARE(added->id(), qint64(4611686018427387905));
        db.addLink(db.points().at(two).get(), added.get(), false);
        db.removeLink(db.links().at(1));
        // Point 1 would have been renamed in place of point two if its id had been cut to 32 bits
        // on the way.
        QCOMPARE(db.points().at(1)->name(), QStringLiteral("one"));
        QCOMPARE(db.points().size(), size_t(4));
        QCOMPARE(RouteFileCheck::differences(db, file), QString());
    }
    Connection connection(file);
    QCOMPARE(connection.column(QStringLiteral("SELECT id || ' ' || x || ' ' || name FROM point "
                                              "ORDER BY id;")),
             texts({"1 1.0 one", "4294967297 20.0 renamed", "4611686018427387904 3.0 far",
                    "4611686018427387905 4.0 new"}));
    GpsDatabase reopened(file);
    QCOMPARE(RouteFileCheck::differences(reopened, file), QString());
    // Two links at the start, one added and link 1 removed.
    QCOMPARE(reopened.links().size(), size_t(2));
}

// Scripts store a two-way road as two one-way rows, and files may repeat
// rows: the editor shows one link per pair, removing it deletes every row of
// the pair, removing a point every row naming it (an orphan row included),
// and no orphan is left.
void TestGpsDatabase::rowsJoiningThePairAreOneLink()
{
    const QString file = path(QStringLiteral("joined.db3"));
    createRouteFile(
        file, QStringLiteral("INSERT INTO point (x, y, z) VALUES (0, 0, 0), (1, 1, 1), (2, 2, 2),"
                             " (3, 3, 3);"
                             "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES"
                             " (1, 2, 1), (2, 1, 1), (1, 2, 1), (2, 3, 0), (3, 2, 0), (3, 3, 0),"
                             " (3, 4, 1), (4, 3, 1), (3, 9, 0);"));
    {
        // The orphan row 3-9 is kept for now.
        QuestionAnswerer keep(QMessageBox::No);
        GpsDatabase db(file);
        QCOMPARE(keep.asked, 1);
        // Rows 1 to 3 make link 1, two-way through row 2. Rows 4 and 5 make link 4, row 6 joins
        // point 3 with itself, and rows 7 and 8 make link 7. Row 9 is the orphan and is not shown.
        QCOMPARE(linkRows(db), texts({"1 1 2 0", "4 2 3 0", "6 3 3 0", "7 3 4 0"}));
        QVERIFY(graphIsConsistent(db));

        // Deletes rows 1, 2 and 3, with the points given against the direction of the link shown.
        // Removing point 3 then takes rows 4 to 9, the hidden ones and the orphan among them.
        db.removeLinkBetween(db.points().at(2).get(), db.points().at(1).get());
        db.removePoint(db.points().at(3));
        QCOMPARE(linkRows(db), QStringList());
        QCOMPARE(RouteFileCheck::differences(db, file), QString());
    }
    Connection connection(file);
    QCOMPARE(fileLinkRows(connection), QStringList());
    // Opening the file again would bring up the question if an orphan had stayed, so asked has to
    // be 0.
    QuestionAnswerer answerer(QMessageBox::No);
    GpsDatabase reopened(file);
    QCOMPARE(answerer.asked, 0);
    QCOMPARE(pointIds(reopened), texts({"1", "2", "4"}));
}

// A bot reports movements while another program holds the file: the first
// step waits once, the ones arriving meanwhile are refused at once instead
// of queueing behind it, and once the lock is gone steps are saved again.
void TestGpsDatabase::recordedStepsWhileLocked()
{
    const QString file = path(QStringLiteral("recorded.db3"));
    createRouteFile(file);
    GpsDatabase db(file);
    db.setBusyTimeout(100);
    QSignalSpy waits(&db, &GpsDatabase::lockWaitStarted);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    int refusedWhileWaiting = 0;
    // One recorded step as a transaction of its own. A wait of -1 uses the busy timeout set above,
    // and 0 tries the lock once without waiting. The result is whether the step was saved.
    const auto step = [&db](int x, int lockWaitMs) {
        db.beginTransaction(lockWaitMs);
        db.addPoint(x, 0, 0, QString());
        return db.commitTransaction();
    };
    QTimer reports;
    connect(&reports, &QTimer::timeout, this, [&] {
        // The timer can fire during step() because the store runs the event loop while it waits.
        // The condition keeps it from adding points at other times, so each call here meets a
        // store that is waiting and has to be refused.
        if (db.isWaitingForLock()) {
            ++refusedWhileWaiting;
            QVERIFY(!db.addPoint(-1, 0, 0, QString()));
        }
    });
    // Every 10 ms against a wait of 100 ms, so that some reports fall into the wait.
    reports.start(10);

    Connection other(file);
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE;")));
    QVERIFY(!step(1, -1));
    QVERIFY(db.lastFailureWasLock());
    QCOMPARE(waits.count(), 1);
    QVERIFY(refusedWhileWaiting > 0);
    // Later steps only try the lock.
    QVERIFY(!step(2, 0));
    QVERIFY(!step(3, 0));
    QCOMPARE(waits.count(), 1);
    QVERIFY(other.exec(QStringLiteral("ROLLBACK;")));
    reports.stop();

    QVERIFY(step(4, 0));
    QVERIFY(!db.lastFailureWasLock());
    // Neither the refused steps nor the refused reports left a point behind, in memory or in the
    // file.
    QCOMPARE(db.points().size(), size_t(1));
    QCOMPARE(db.points().begin()->second->position().x(), 4.0f);
    // Steps 1, 2 and 3 give one report each, and so does each point refused while the store was
    // waiting.
    QCOMPARE(failed.count(), 3 + refusedWhileWaiting);
    QCOMPARE(RouteFileCheck::differences(db, file), QString());
}

// Supplies main() with the application object that the message boxes and the event loops of these
// tests need. The class with Q_OBJECT is defined in this source file itself, so its generated code
// is included below.
QTEST_MAIN(TestGpsDatabase)

#include "tst_gpsdatabase.moc"
