#pragma once

// The two tables of a route database, for the benchmarks that write their
// large fixture files straight through SQLite (the editor's own store adds
// rows one statement at a time, far too slowly for millions of them).
constexpr char RouteSchema[] =
    "CREATE TABLE point ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, x REAL, y REAL, z REAL, "
    "name VARCHAR, radius REAL NOT NULL DEFAULT (0), temp_point INTEGER NOT NULL DEFAULT (0));"
    "CREATE TABLE link (id INTEGER PRIMARY KEY AUTOINCREMENT, start_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, end_point_id INTEGER NOT NULL "
    "REFERENCES POINT (id) ON DELETE RESTRICT ON UPDATE RESTRICT, one_way INTEGER NOT NULL "
    "DEFAULT (0), temp_link INTEGER NOT NULL DEFAULT (0));";
