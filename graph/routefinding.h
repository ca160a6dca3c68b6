#pragma once

#include <QtGlobal>

#include <vector>

// One finding of a route check: the points and links it is about, where to
// look on the map and one figure whose meaning depends on the check (the
// distance of two duplicates, the size of an island or a trap, the length of
// a link or its height difference).
struct RouteFinding
{
    enum Flag {
        // traps: the largest part cannot be reached from the component, or
        // the component cannot be reached from it.
        NoWayOut = 0x1,
        NoWayIn = 0x2,
        // zero-length: the link joins a point to itself.
        SelfLink = 0x4,
        // file-rows: the row repeats a pair already joined (linkIds holds the
        // row's id, then the kept link's), or names a point that is missing.
        DuplicateRow = 0x8,
        StartMissing = 0x10,
        EndMissing = 0x20,
    };

    // Components in ascending id; a pair or a link's ends in their order.
    std::vector<qint64> pointIds;
    std::vector<qint64> linkIds;
    double value = 0;
    int flags = 0;
    // The first point's position (the link's start for links); a file row
    // naming only missing points has none.
    bool hasPosition = false;
    double x = 0;
    double y = 0;
    double z = 0;
};
