/*
 * Applies fixes to the route store, each as one named transaction whose commit result is returned.
 * Points and links are given by id and looked up when their turn comes, so ids the store does not
 * hold are skipped. mergePairs runs mergePoint for each pair inside a transaction of its own.
 */
#include "database/routefixes.h"

#include "database/gpsdatabase.h"

#include <unordered_map>

bool RouteFixes::removePoints(GpsDatabase& database, const std::vector<PointId>& ids)
{
    database.beginTransaction();
    database.nameEdit(RouteEdit::Kind::DeletePoints);
    for (PointId id : ids) {
        const auto it = database.points().find(id);
        if (it != database.points().end())
            database.removePoint(it->second);
    }
    return database.commitTransaction();
}

bool RouteFixes::removeLinks(GpsDatabase& database, const std::vector<LinkId>& ids)
{
    database.beginTransaction();
    database.nameEdit(RouteEdit::Kind::DeleteLinks);
    for (LinkId id : ids) {
        const auto it = database.links().find(id);
        if (it != database.links().end())
            database.removeLink(it->second);
    }
    return database.commitTransaction();
}

bool RouteFixes::mergePoint(GpsDatabase& database, PointId removed, PointId kept)
{
    // Both points are checked before the transaction begins, so this early return leaves none
    // open.
    const auto removedIt = database.points().find(removed);
    const auto keptIt = database.points().find(kept);
    if (removed == kept || removedIt == database.points().end()
        || keptIt == database.points().end())
        return false;
    // Held here: removing the point drops the store's own reference.
    const std::shared_ptr<GpsPoint> gone = removedIt->second;
    const std::shared_ptr<GpsPoint> target = keptIt->second;

    database.beginTransaction();
    database.nameEdit(RouteEdit::Kind::MergePoints);
    // The links added here join target and other, neither of which is gone, so they do not belong
    // to the list being walked.
    for (const GpsLink* link : gone->links()) {
        // Keeps the direction: a one-way link from gone to other becomes one from target to other.
        const bool outgoing = link->start() == gone.get();
        GpsPoint* other = outgoing ? link->end() : link->start();
        // A link between the two, or a self link, would join kept to itself.
        if (other == target.get() || other == gone.get())
            continue;
        // addLink leaves a pair that is already linked as it is.
        if (outgoing)
            database.addLink(target.get(), other, link->isOneWay());
        else
            database.addLink(other, target.get(), link->isOneWay());
    }
    // The kept point's own name wins; the removed point's name is used only where there was none.
    if (target->name().isEmpty() && !gone->name().isEmpty())
        database.renamePoint(target, gone->name());
    // Comes last, since the links and the name are read from the point above.
    database.removePoint(gone);
    return database.commitTransaction();
}

bool RouteFixes::mergePairs(GpsDatabase& database,
                            const std::vector<std::pair<PointId, PointId>>& pairs)
{
    std::unordered_map<PointId, PointId> mergedInto;
    // Follows earlier merges to the point that remains. With pairs (1, 2) and (2, 3), 2 goes into
    // 1, so the second pair merges 3 into 1.
    const auto current = [&mergedInto](PointId id) {
        for (auto it = mergedInto.find(id); it != mergedInto.end(); it = mergedInto.find(id))
            id = it->second;
        return id;
    };
    database.beginTransaction();
    database.nameEdit(RouteEdit::Kind::MergePoints);
    for (const auto& pair : pairs) {
        const PointId kept = current(pair.first);
        const PointId removed = current(pair.second);
        // Earlier pairs already brought the two together, as (1, 3) would after those. Skipping it
        // also keeps mergedInto free of loops, so current() ends.
        if (kept == removed)
            continue;
        if (mergePoint(database, removed, kept))
            mergedInto[removed] = kept;
    }
    return database.commitTransaction();
}
