#include "database/routestatements.h"

#include <sqlite3.h>

namespace {

constexpr const char* Texts[RouteStatements::StatementCount] = {
    "INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);",
    "select last_insert_rowid ();",
    "UPDATE point SET name = ? WHERE id = ?;",
    "UPDATE point SET x = ? WHERE id = ?;",
    "UPDATE point SET y = ? WHERE id = ?;",
    "UPDATE point SET z = ? WHERE id = ?;",
    "UPDATE point SET x = ?, y = ? WHERE id = ?;",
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
    sqlite3_stmt*& slot = m_statements[size_t(statement)];
    if (!slot) {
        if (!m_db || sqlite3_prepare_v2(m_db, Texts[statement], -1, &slot, nullptr) != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

QByteArray RouteStatements::insertLink(PointId start, PointId end, bool oneWay)
{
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
}
