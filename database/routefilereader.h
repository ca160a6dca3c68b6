#pragma once

#include "graph/routerows.h"

#include <QString>

#include <vector>

// Reads the point and link rows of a route database for the checks, without
// the editor's store: the file is opened read-only (never created, never
// written) and its rows come out the way the editor loads them, positions
// rounded to whole numbers with halves upward and the one-way flag set only
// by the value 1.
class RouteFileReader
{
public:
    // False with *error set (naming the file) when the file is missing, is
    // not an SQLite database, has no point and link tables or cannot be read
    // to the end; the rows are then left empty.
    static bool read(const QString& path, std::vector<RoutePointRow>* points,
                     std::vector<RouteLinkRow>* links, QString* error);
};
