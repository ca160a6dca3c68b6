#pragma once

#include <QtGlobal>

// One row of a route file's point table, as the graph code takes it: the id
// and the position the editor holds for it.
struct RoutePointRow
{
    qint64 id = 0;
    double x = 0;
    double y = 0;
    double z = 0;
};

// One row of a route file's link table. A one-way link runs only from start to
// end.
struct RouteLinkRow
{
    qint64 id = 0;
    qint64 startId = 0;
    qint64 endId = 0;
    bool oneWay = false;
};
