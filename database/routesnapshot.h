#pragma once

#include "database/routeids.h"
#include "graph/routerows.h"

#include <QString>

#include <unordered_map>
#include <vector>

struct sqlite3;

// Every row of a route file, read in one read transaction, with the link rows
// grouped the way the store groups them in memory: rows joining the same two
// points are one link named by the first of them, two-way as soon as one row
// is two-way or rows run both ways. Used to bring memory up to a file another
// program has changed.
class RouteSnapshot
{
public:
    struct Point
    {
        PointId id;
        int x, y, z;
        QString name;
    };
    struct Link
    {
        LinkId id;
        PointId start, end;
        bool oneWay;
        // The pair's further rows, in the order read.
        std::vector<LinkId> extraRows;
    };

    // Reads the whole file on db. Returns an SQLite result code (SQLITE_OK
    // when read to the end); a lock held by a writer is not waited for beyond
    // what the connection's busy handler allows.
    int read(sqlite3* db);

    // Ascending id.
    const std::vector<Point>& points() const { return m_points; }
    const std::vector<Link>& links() const { return m_links; }
    // Rows naming one point that exists and one that does not, by the one
    // that exists.
    const std::unordered_map<PointId, std::vector<LinkId>>& orphansOf() const
    {
        return m_orphansOf;
    }
    // Rows naming no point that exists.
    const std::vector<LinkId>& strayRows() const { return m_strayRows; }
    // Every row the links above do not show: further rows of a pair, orphan
    // and stray rows, in the order read.
    const std::vector<RouteLinkRow>& hiddenRows() const { return m_hiddenRows; }
    // The file's PRAGMA data_version on db when the rows were read.
    qint64 dataVersion() const { return m_dataVersion; }
    // A point id read twice (only possible in a damaged file), or -1.
    PointId duplicatePoint() const { return m_duplicatePoint; }

private:
    int readPoints(sqlite3* db);
    int readLinks(sqlite3* db);
    int readVersion(sqlite3* db);

    std::vector<Point> m_points;
    std::vector<Link> m_links;
    std::unordered_map<PointId, std::vector<LinkId>> m_orphansOf;
    std::vector<LinkId> m_strayRows;
    std::vector<RouteLinkRow> m_hiddenRows;
    qint64 m_dataVersion = -1;
    PointId m_duplicatePoint = -1;
};
