#pragma once

#include "database/routeids.h"

#include <QByteArray>

#include <array>
#include <map>

struct sqlite3;
struct sqlite3_stmt;

// Every statement the route store runs on its file. Statements with bound
// values are prepared once per connection and reused; the others are built
// as text with their ids written in decimal.
class RouteStatements
{
public:
    enum Statement {
        InsertPoint,
        LastInsertId,
        RenamePoint,
        SetPointX,
        SetPointY,
        SetPointZ,
        MovePoint,
        // Reading and putting back whole rows, for taking edits back.
        SelectPoint,
        SelectLink,
        RestorePoint,
        // Changes other connections committed to the file, counted.
        DataVersion,
        StatementCount
    };

    RouteStatements() = default;
    ~RouteStatements();
    RouteStatements(const RouteStatements&) = delete;
    RouteStatements& operator=(const RouteStatements&) = delete;

    // Finalizes every prepared statement; the next ones use db (may be null).
    void setConnection(sqlite3* db);

    // The statement, reset and without bindings; null when it cannot be
    // prepared (the connection's error says why).
    sqlite3_stmt* prepared(Statement statement);

    // Inserts a whole row of point (link false) or link with that many
    // values, in the table's column order; prepared once per column count.
    sqlite3_stmt* insertRow(bool link, int columns);

    static QByteArray insertLink(PointId start, PointId end, bool oneWay);
    static QByteArray deleteLink(LinkId id);
    static QByteArray deletePoint(PointId id);

    static constexpr char BeginImmediate[] = "BEGIN IMMEDIATE;";
    static constexpr char Commit[] = "COMMIT;";
    static constexpr char Rollback[] = "ROLLBACK;";

private:
    // The statement of slot, prepared from sql first when the slot is
    // empty, reset and without bindings; null (and the slot empty) when it
    // cannot be prepared.
    sqlite3_stmt* reused(sqlite3_stmt*& slot, const char* sql);
    void finalizeAll();

    sqlite3* m_db = nullptr;
    std::array<sqlite3_stmt*, StatementCount> m_statements{};
    std::map<std::pair<bool, int>, sqlite3_stmt*> m_rowInserts;
};
