#include "database/routesnapshot.h"

#include "database/storedcoordinate.h"

#include "graph/flatidhash.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QString columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (!text || size == 0)
        return QString();
    return QString::fromUtf8(text, size);
}

} // namespace

int RouteSnapshot::read(sqlite3* db)
{
    m_points.clear();
    m_links.clear();
    m_orphansOf.clear();
    m_strayRows.clear();
    m_hiddenRows.clear();
    m_dataVersion = -1;
    m_duplicatePoint = -1;
    // One read transaction: both tables and the version come from the same
    // state of the file. Inside a transaction the connection has open, that
    // one holds the state.
    const bool own = sqlite3_get_autocommit(db) != 0;
    int rc = own ? sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) : SQLITE_OK;
    if (rc != SQLITE_OK)
        return rc;
    rc = readPoints(db);
    if (rc == SQLITE_OK)
        rc = readLinks(db);
    if (rc == SQLITE_OK)
        rc = readVersion(db);
    if (!own)
        return rc;
    const int end =
        sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? end : rc;
}

int RouteSnapshot::readPoints(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT * FROM point;", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        m_points.push_back({sqlite3_column_int64(statement, 0),
                            storedCoordinate(sqlite3_column_double(statement, 1)),
                            storedCoordinate(sqlite3_column_double(statement, 2)),
                            storedCoordinate(sqlite3_column_double(statement, 3)),
                            columnText(statement, 4)});
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return rc;
    const auto byId = [](const Point& a, const Point& b) { return a.id < b.id; };
    if (!std::is_sorted(m_points.begin(), m_points.end(), byId))
        std::sort(m_points.begin(), m_points.end(), byId);
    const auto twice =
        std::adjacent_find(m_points.begin(), m_points.end(),
                           [](const Point& a, const Point& b) { return a.id == b.id; });
    if (twice != m_points.end())
        m_duplicatePoint = twice->id;
    return SQLITE_OK;
}

int RouteSnapshot::readLinks(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT * FROM link;", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Point ids to their index: a plain table for the dense ids route files
    // mostly have, a flat hash for sparse ones.
    std::vector<int> dense;
    FlatIdHash sparse;
    const bool isDense = !m_points.empty() && m_points.front().id >= 0
                         && quint64(m_points.back().id) <= 4 * quint64(m_points.size()) + 1024;
    if (isDense) {
        dense.assign(size_t(m_points.back().id) + 1, -1);
        for (size_t i = 0; i < m_points.size(); ++i)
            dense[size_t(m_points[i].id)] = int(i);
    } else {
        sparse = FlatIdHash(m_points.size());
        for (size_t i = 0; i < m_points.size(); ++i)
            sparse.insert(m_points[i].id, int(i));
    }
    const auto indexOf = [&](PointId id) -> qint64 {
        if (isDense)
            return id >= 0 && quint64(id) < dense.size() ? dense[size_t(id)] : -1;
        return sparse.value(id);
    };
    // The links found so far at each point, as lists threaded through
    // arrays (the way the store's points list their links): a pair is looked
    // up in the shorter of its two points' lists.
    const size_t count = m_points.size();
    std::vector<int> head(count, -1);
    std::vector<int> degree(count, 0);
    std::vector<int> startOf, endOf, nextAtStart, nextAtEnd;
    const auto find = [&](int a, int b) {
        const int p = degree[size_t(a)] <= degree[size_t(b)] ? a : b;
        for (int g = head[size_t(p)]; g >= 0;
             g = startOf[size_t(g)] == p ? nextAtStart[size_t(g)] : nextAtEnd[size_t(g)]) {
            if ((startOf[size_t(g)] == a && endOf[size_t(g)] == b)
                || (startOf[size_t(g)] == b && endOf[size_t(g)] == a))
                return g;
        }
        return -1;
    };
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const LinkId id = sqlite3_column_int64(statement, 0);
        const PointId start = sqlite3_column_int64(statement, 1);
        const PointId end = sqlite3_column_int64(statement, 2);
        const bool oneWay = sqlite3_column_int64(statement, 3) == 1;
        const int a = int(indexOf(start));
        const int b = int(indexOf(end));
        if (a < 0 || b < 0) {
            if (a >= 0 || b >= 0)
                m_orphansOf[a >= 0 ? start : end].push_back(id);
            else
                m_strayRows.push_back(id);
            m_hiddenRows.push_back({id, start, end, oneWay});
            continue;
        }
        const int group = find(a, b);
        if (group < 0) {
            const int g = int(m_links.size());
            m_links.push_back({id, start, end, oneWay, {}});
            startOf.push_back(a);
            endOf.push_back(b);
            nextAtStart.push_back(head[size_t(a)]);
            head[size_t(a)] = g;
            ++degree[size_t(a)];
            // A link from a point to itself is listed once.
            nextAtEnd.push_back(a == b ? -1 : head[size_t(b)]);
            if (a != b) {
                head[size_t(b)] = g;
                ++degree[size_t(b)];
            }
            continue;
        }
        Link& link = m_links[size_t(group)];
        link.extraRows.push_back(id);
        m_hiddenRows.push_back({id, start, end, oneWay});
        if (link.oneWay && (!oneWay || link.start != start))
            link.oneWay = false;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return rc;
    const auto byId = [](const Link& a, const Link& b) { return a.id < b.id; };
    if (!std::is_sorted(m_links.begin(), m_links.end(), byId))
        std::sort(m_links.begin(), m_links.end(), byId);
    return SQLITE_OK;
}

int RouteSnapshot::readVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA data_version;", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        m_dataVersion = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}
