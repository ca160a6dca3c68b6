/*
 * Builds and changes SQLite files with plain SQL. create() and write() share one pattern: open,
 * begin, run the statements through exec(), commit, close. A flag carried through the chain skips
 * the remaining steps after the first failure, so the error text is that of the first failure, and
 * closing without the commit rolls the work back.
 */
#include "routefixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

namespace RouteFixture {

namespace {

// SQLite leaves REFERENCES unenforced unless a connection turns foreign keys on, which is why a
// link to a missing point can be inserted here. The link rows below are given by position: id,
// start, end, one_way, temp_link.
const char Schema[] =
    "CREATE TABLE point ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, x REAL, y REAL, z REAL, "
    "name VARCHAR, radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT NULL DEFAULT (0));"
    "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, start_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, end_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, one_way INTEGER NOT NULL "
    "DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0));";

// Needs a valid error pointer, which is written on failure only.
bool exec(sqlite3* db, const QByteArray& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(message));
    // SQLite allocated the message, so its own function has to free it.
    sqlite3_free(message);
    return false;
}

} // namespace

bool create(const QString& path, const QStringList& statements, QString* error)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
              == SQLITE_OK;
    if (!ok)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    ok = ok && exec(db, "BEGIN;", error) && exec(db, Schema, error);
    for (const QString& statement : statements)
        ok = ok && exec(db, statement.toUtf8(), error);
    ok = ok && exec(db, "COMMIT;", error);
    sqlite3_close(db);
    return ok;
}

bool write(const QString& path, const QStringList& statements, QString* error)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
              == SQLITE_OK;
    if (!ok)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // Takes the write lock at once, so any waiting happens here and not halfway through the
    // statements.
    ok = ok && exec(db, "BEGIN IMMEDIATE;", error);
    for (const QString& statement : statements)
        ok = ok && exec(db, statement.toUtf8(), error);
    ok = ok && exec(db, "COMMIT;", error);
    sqlite3_close(db);
    return ok;
}

QStringList faultyRoute()
{
    // Point 5 at x 99.6 rounds to 100 and so falls on point 2. Id 6 is left out on purpose, for
    // link row 5 to refer to. The check tool's tests expect these exact ids and numbers, so a
    // change here has to be made there too.
    return {
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (2, 100, 0, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (3, 50, 80.4, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (4, 500, 500, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (5, 99.6, 0, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (7, 10000, 0, 0);"),
        QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (8, 100, 0, 2000);"),
        QStringLiteral("INSERT INTO link VALUES (1, 1, 2, 0, 0);"),
        QStringLiteral("INSERT INTO link VALUES (2, 2, 3, 0, 0);"),
        QStringLiteral("INSERT INTO link VALUES (3, 3, 1, 0, 0);"),
        QStringLiteral("INSERT INTO link VALUES (4, 2, 5, 1, 0);"),
        QStringLiteral("INSERT INTO link VALUES (5, 3, 6, 0, 0);"),
        QStringLiteral("INSERT INTO link VALUES (6, 2, 1, 1, 0);"),
        QStringLiteral("INSERT INTO link VALUES (7, 1, 7, 0, 0);"),
        QStringLiteral("INSERT INTO link VALUES (8, 2, 8, 0, 0);"),
    };
}

QStringList texts(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* text : list)
        result << QString::fromUtf8(text);
    return result;
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    // A readable but empty file still gives a 32-byte hash, so an empty result means that opening
    // failed.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace RouteFixture
