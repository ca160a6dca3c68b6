#pragma once

#include "support/routeschema.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <random>

// side x side points (side the root of count) on a jittered lattice over
// span x span world units from the origin, every tenth named; each joined to
// its right neighbour and every tenth also to the one below (1.1 links per
// point), every other link one-way.
inline void writeLatticeRoute(const QString& path, int count, int span)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, RouteSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    const int side = static_cast<int>(std::lround(std::sqrt(double(count))));
    const double spacing = double(span) / side;
    std::mt19937 random(count);
    std::uniform_real_distribution<double> jitter(-spacing / 4, spacing / 4);
    sqlite3_stmt* point = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO point (id, x, y, z, name) VALUES (?, ?, ?, ?, ?);", -1,
                       &point, nullptr);
    for (int id = 1; id <= side * side; ++id) {
        const int column = (id - 1) % side;
        const int row = (id - 1) / side;
        sqlite3_bind_int(point, 1, id);
        sqlite3_bind_double(point, 2, std::round(spacing * (column + 0.5) + jitter(random)));
        sqlite3_bind_double(point, 3, std::round(spacing * (row + 0.5) + jitter(random)));
        sqlite3_bind_double(point, 4, 0.0);
        const QByteArray name = id % 10 == 0 ? "P" + QByteArray::number(id) : QByteArray();
        sqlite3_bind_text(point, 5, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_step(point);
        sqlite3_reset(point);
    }
    sqlite3_finalize(point);
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (?, ?, ?);",
                       -1, &link, nullptr);
    int links = 0;
    const auto addLink = [&](int start, int end) {
        sqlite3_bind_int(link, 1, start);
        sqlite3_bind_int(link, 2, end);
        sqlite3_bind_int(link, 3, ++links % 2);
        sqlite3_step(link);
        sqlite3_reset(link);
    };
    for (int id = 1; id <= side * side; ++id) {
        const int column = (id - 1) % side;
        const int row = (id - 1) / side;
        if (column + 1 < side)
            addLink(id, id + 1);
        if (id % 10 == 0 && row + 1 < side)
            addLink(id, id + side);
    }
    sqlite3_finalize(link);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
