/*
 * Opens the file read-only, checks that it has both tables, then scans points and links inside a
 * single read transaction. The helpers return false and fill a reason; read() turns that into the
 * error text and empties both lists, so a caller never sees half a file. The connection and the
 * statements are closed by their owners on every way out.
 */
#include "database/routefilereader.h"

#include "database/storedcoordinate.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int BusyTimeoutMs = 5000;

// SQLite can hand out a handle even when opening fails, so it is closed in that case too; closing
// null does nothing.
class Connection
{
public:
    ~Connection() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

// Each statement lives inside one helper and is finalized before the connection closes, as
// sqlite3_close refuses while statements are open.
class Statement
{
public:
    ~Statement() { sqlite3_finalize(statement); }
    sqlite3_stmt* statement = nullptr;
};

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The first real read of the file: opening does not look at the content, so a file that is no
// database is found out here.
bool hasRouteTables(sqlite3* db, QString* reason)
{
    Statement query;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM sqlite_master"
                           " WHERE type = 'table' AND lower(name) IN ('point', 'link');",
                           -1, &query.statement, nullptr)
            != SQLITE_OK
        || sqlite3_step(query.statement) != SQLITE_ROW) {
        *reason = lastError(db);
        return false;
    }
    // SQLite ignores case in table names, so the query lowers them, and a count of 2 means both
    // tables are there.
    if (sqlite3_column_int(query.statement, 0) != 2) {
        *reason = QStringLiteral("it has no point and link tables");
        return false;
    }
    return true;
}

// Prepares a whole-table read and checks the table has the columns the
// editor reads.
bool prepareScan(sqlite3* db, const char* sql, const char* table, int columns, Statement* scan,
                 QString* reason)
{
    if (sqlite3_prepare_v2(db, sql, -1, &scan->statement, nullptr) != SQLITE_OK) {
        *reason = lastError(db);
        return false;
    }
    // The column count is known once the statement is prepared, so an empty table is checked too.
    // Reading a column that does not exist would be undefined.
    if (sqlite3_column_count(scan->statement) < columns) {
        *reason = QStringLiteral("table %1 has %2 columns, a route database has at least %3")
                      .arg(QLatin1String(table))
                      .arg(sqlite3_column_count(scan->statement))
                      .arg(columns);
        return false;
    }
    return true;
}

bool readPoints(sqlite3* db, std::vector<RoutePointRow>* points, QString* reason)
{
    Statement scan;
    if (!prepareScan(db, "SELECT * FROM point;", "point", 4, &scan, reason))
        return false;
    int rc;
    while ((rc = sqlite3_step(scan.statement)) == SQLITE_ROW) {
        points->push_back({sqlite3_column_int64(scan.statement, 0),
                           double(storedCoordinate(sqlite3_column_double(scan.statement, 1))),
                           double(storedCoordinate(sqlite3_column_double(scan.statement, 2))),
                           double(storedCoordinate(sqlite3_column_double(scan.statement, 3)))});
    }
    // The loop ends on any result other than a row. Only SQLITE_DONE means the table was read to
    // its end; a busy or damaged file ends it early.
    if (rc != SQLITE_DONE) {
        *reason = lastError(db);
        return false;
    }
    return true;
}

bool readLinks(sqlite3* db, std::vector<RouteLinkRow>* links, QString* reason)
{
    Statement scan;
    if (!prepareScan(db, "SELECT * FROM link;", "link", 4, &scan, reason))
        return false;
    int rc;
    while ((rc = sqlite3_step(scan.statement)) == SQLITE_ROW) {
        // A null or a 2 in the fourth column gives a two-way link, since null reads as 0.
        links->push_back({sqlite3_column_int64(scan.statement, 0),
                          sqlite3_column_int64(scan.statement, 1),
                          sqlite3_column_int64(scan.statement, 2),
                          sqlite3_column_int64(scan.statement, 3) == 1});
    }
    if (rc != SQLITE_DONE) {
        *reason = lastError(db);
        return false;
    }
    return true;
}

} // namespace

bool RouteFileReader::read(const QString& path, std::vector<RoutePointRow>* points,
                           std::vector<RouteLinkRow>* links, QString* error)
{
    points->clear();
    links->clear();
    // Returns false itself, so that each failure is a single return statement; rows read before
    // the failure are dropped.
    const auto failed = [&](const QString& reason) {
        *error = QStringLiteral("cannot read %1 as a route database: %2").arg(path, reason);
        points->clear();
        links->clear();
        return false;
    };
    // Opening read-only never creates a file, but a clear reason beats
    // SQLite's "unable to open database file".
    const QFileInfo info(path);
    if (!info.exists())
        return failed(QStringLiteral("no such file"));
    if (!info.isFile())
        return failed(QStringLiteral("not a file"));

    Connection connection;
    if (sqlite3_open_v2(path.toUtf8().constData(), &connection.db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        return failed(lastError(connection.db));
    }
    // The editor may hold the file for a moment while it writes.
    sqlite3_busy_timeout(connection.db, BusyTimeoutMs);
    QString reason;
    // One read transaction: both tables come from the same state of the file
    // even while the editor writes to it.
    if (sqlite3_exec(connection.db, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK
        || !hasRouteTables(connection.db, &reason) || !readPoints(connection.db, points, &reason)
        || !readLinks(connection.db, links, &reason)) {
        // The reason is still empty when BEGIN itself failed, as no helper has run by then. The
        // message is copied before the connection closes.
        return failed(reason.isEmpty() ? lastError(connection.db) : reason);
    }
    // Nothing was written; this only ends the read transaction.
    sqlite3_exec(connection.db, "COMMIT;", nullptr, nullptr, nullptr);
    return true;
}
