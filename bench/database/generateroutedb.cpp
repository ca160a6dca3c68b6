// Writes a route database of a given size for the benchmarks: points
// numbered from 1 with scattered coordinates and some names, joined mostly
// into paths of 100 points (one link per point), plus cross links, a few
// duplicate links and, on request, orphan links.
//
// Usage: gpsdb_generate <file> <points> [orphans] [duplicates]

#include "support/routeschema.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s\n", error);
    sqlite3_free(error);
    return false;
}

class LinkWriter
{
public:
    explicit LinkWriter(sqlite3* db)
    {
        sqlite3_prepare_v2(db,
                           "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (?, ?, "
                           "?);",
                           -1, &m_statement, nullptr);
    }
    ~LinkWriter() { sqlite3_finalize(m_statement); }
    LinkWriter(const LinkWriter&) = delete;
    LinkWriter& operator=(const LinkWriter&) = delete;

    bool write(long long start, long long end, int oneWay)
    {
        sqlite3_bind_int64(m_statement, 1, start);
        sqlite3_bind_int64(m_statement, 2, end);
        sqlite3_bind_int(m_statement, 3, oneWay);
        const bool ok = sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        ++count;
        return ok;
    }

    long long count = 0;

private:
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <points> [orphans] [duplicates]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const long long points = std::atoll(argv[2]);
    const long long orphans = argc > 3 ? std::atoll(argv[3]) : 0;
    const long long duplicates = argc > 4 ? std::atoll(argv[4]) : points / 1000;
    std::remove(path);

    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", path, sqlite3_errmsg(db));
        return 1;
    }
    bool ok = exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;")
              && exec(db, RouteSchema) && exec(db, "BEGIN;");

    std::mt19937_64 random(1234567);
    std::uniform_real_distribution<double> plane(-300000.0, 300000.0);
    std::uniform_real_distribution<double> height(-3000.0, 3000.0);
    std::uniform_int_distribution<long long> anyPoint(1, points);

    sqlite3_stmt* insertPoint = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);", -1,
                       &insertPoint, nullptr);
    for (long long id = 1; ok && id <= points; ++id) {
        sqlite3_bind_double(insertPoint, 1, std::floor(plane(random)));
        sqlite3_bind_double(insertPoint, 2, std::floor(plane(random)));
        sqlite3_bind_double(insertPoint, 3, std::floor(height(random)));
        // Every twentieth point carries a name, as path ends and landmarks do.
        const std::string name = "Точка " + std::to_string(id);
        if (id % 20 == 0)
            sqlite3_bind_text(insertPoint, 4, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insertPoint, 4);
        ok = sqlite3_step(insertPoint) == SQLITE_DONE;
        sqlite3_reset(insertPoint);
    }
    sqlite3_finalize(insertPoint);

    {
        LinkWriter links(db);
        // Paths of 100 points; every tenth link one-way.
        for (long long id = 1; ok && id < points; ++id) {
            if (id % 100 != 0)
                ok = links.write(id, id + 1, id % 10 == 0 ? 1 : 0);
        }
        // Cross links between paths bring the count to about one per point.
        for (long long i = 0; ok && i < points / 100; ++i)
            ok = links.write(anyPoint(random), anyPoint(random), 0);
        // Reversed copies of path links: loading skips them.
        for (long long i = 0; ok && i < duplicates; ++i) {
            long long id = 1 + (i * 7919) % (points - 1);
            if (id % 100 == 0)
                --id;
            ok = links.write(id + 1, id, 0);
        }
        for (long long i = 0; ok && i < orphans; ++i)
            ok = links.write(anyPoint(random), points + 1 + i, 0);
        if (ok)
            std::printf("%s: %lld points, %lld links (%lld duplicates, %lld orphans)\n", path,
                        points, links.count, duplicates, orphans);
    }
    ok = ok && exec(db, "COMMIT;");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
