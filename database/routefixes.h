#pragma once

#include "database/routeids.h"

#include <utility>
#include <vector>

class GpsDatabase;

// The safe fixes the route checks offer, each made as one edit of the store
// (one outermost transaction, one commit, one change notification, one step
// of the undo history): all of it is saved or, when a statement fails, none
// of it.
class RouteFixes
{
public:
    // Removes the points that exist (with whatever links they have).
    static bool removePoints(GpsDatabase& database, const std::vector<PointId>& ids);
    // Removes the links that exist, every row of each.
    static bool removeLinks(GpsDatabase& database, const std::vector<LinkId>& ids);
    // Merges point removed into point kept: each link of removed that does
    // not join the two moves to kept in its direction, unless kept is
    // already linked to that point (no duplicate links); kept takes
    // removed's name when it has none; then removed goes. False when either
    // point is missing or the edit was not saved.
    static bool mergePoint(GpsDatabase& database, PointId removed, PointId kept);
    // Merges the second point of each pair into the first, in one edit. A
    // point merged away earlier stands for the point it went into, so a
    // chain of duplicates ends as one point.
    static bool mergePairs(GpsDatabase& database,
                           const std::vector<std::pair<PointId, PointId>>& pairs);
};
