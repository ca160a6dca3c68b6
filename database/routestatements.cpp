/*
 * Keeps the SQLite statements of one connection prepared between uses and builds the texts of
 * others. prepared() and insertRow() both go through reused(), which prepares a slot on first use
 * and hands it out clean afterwards. The statements belong to this object, so callers must not
 * finalize them, and setConnection() must run before the old connection is closed, since
 * sqlite3_close() refuses while statements remain.
 */
#include "database/routestatements.h"

#include <sqlite3.h>

namespace {

// The texts are indexed by the Statement enum, so both must keep the same order.
constexpr const char* Texts[RouteStatements::StatementCount] = {
    "INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);",
    "select last_insert_rowid ();",
    "UPDATE point SET name = ? WHERE id = ?;",
    "UPDATE point SET x = ? WHERE id = ?;",
    "UPDATE point SET y = ? WHERE id = ?;",
    "UPDATE point SET z = ? WHERE id = ?;",
    "UPDATE point SET x = ?, y = ? WHERE id = ?;",
    "SELECT * FROM point WHERE id = ?;",
    "SELECT * FROM link WHERE id = ?;",
    "UPDATE point SET x = ?, y = ?, z = ?, name = ? WHERE id = ?;",
    "PRAGMA data_version;",
};

} // namespace

RouteStatements::~RouteStatements()
{
    finalizeAll();
}

void RouteStatements::setConnection(sqlite3* db)
{
    finalizeAll();
    m_db = db;
}

sqlite3_stmt* RouteStatements::prepared(Statement statement)
{
    return reused(m_statements[size_t(statement)], Texts[statement]);
}

sqlite3_stmt* RouteStatements::insertRow(bool link, int columns)
{
    sqlite3_stmt*& slot = m_rowInserts[std::make_pair(link, columns)];
    // A filled slot never reads the text, so none is built.
    if (slot)
        return reused(slot, nullptr);
    QByteArray sql = link ? "INSERT INTO link VALUES (" : "INSERT INTO point VALUES (";
    // Five columns give "VALUES (?, ?, ?, ?, ?);".
    for (int i = 0; i < columns; ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ");";
    return reused(slot, sql.constData());
}

sqlite3_stmt* RouteStatements::reused(sqlite3_stmt*& slot, const char* sql)
{
    if (!slot) {
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &slot, nullptr) != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
            return nullptr;
        }
    }
    // Resetting ends a run still in progress but keeps the bound values, so these are cleared
    // separately; an unbound parameter is then NULL.
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

QByteArray RouteStatements::insertLink(PointId start, PointId end, bool oneWay)
{
    // The NULL lets SQLite choose the id; a one-way link from 3 to 8 ends in "(NULL, 3, 8, 1,
    // 0);".
    return "INSERT INTO link VALUES (NULL, " + QByteArray::number(start) + ", "
           + QByteArray::number(end) + ", " + (oneWay ? "1" : "0") + ", 0);";
}

QByteArray RouteStatements::deleteLink(LinkId id)
{
    return "DELETE FROM link WHERE id = " + QByteArray::number(id) + ';';
}

QByteArray RouteStatements::deletePoint(PointId id)
{
    return "DELETE FROM point WHERE id = " + QByteArray::number(id) + ';';
}

void RouteStatements::finalizeAll()
{
    for (sqlite3_stmt*& statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    for (auto& entry : m_rowInserts)
        sqlite3_finalize(entry.second);
    m_rowInserts.clear();
}
