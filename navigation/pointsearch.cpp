/*
 * Finds route points by exact id and by any part of the name, over a sorted list of case-folded
 * names kept beside the database's own map. rebuild fills the list and sets the map pointer; apply
 * then edits the list from each change, reading names from that map, which must therefore already
 * hold the change.
 */
#include "navigation/pointsearch.h"

#include <algorithm>
#include <unordered_set>

void PointSearch::rebuild(const PointMap* points)
{
    m_points = points;
    m_entries.clear();
    if (!points)
        return;
    m_entries.reserve(points->size());
    // The map is in ascending id order already.
    for (const auto& entry : *points)
        m_entries.push_back({entry.first, entry.second->name().toCaseFolded()});
}

std::vector<PointSearch::Entry>::iterator PointSearch::entryOf(PointId id)
{
    const auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), id,
                         [](const Entry& entry, PointId key) { return entry.id < key; });
    // lower_bound stops at the first id not below the key, which may be another one: among 3, 7
    // and 9, looking for 8 lands on 9.
    return it != m_entries.end() && it->id == id ? it : m_entries.end();
}

void PointSearch::indexPoint(PointId id)
{
    const auto point = m_points->find(id);
    if (point == m_points->end())
        return;
    Entry entry{id, point->second->name().toCaseFolded()};
    // New rows usually get the largest id; anything else goes into place.
    if (m_entries.empty() || m_entries.back().id < id) {
        m_entries.push_back(std::move(entry));
        return;
    }
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const Entry& e, PointId key) { return e.id < key; });
    // An id already indexed only has its name refreshed, so adding it twice leaves one entry.
    if (it != m_entries.end() && it->id == id)
        it->foldedName = std::move(entry.foldedName);
    else
        m_entries.insert(it, std::move(entry));
}

void PointSearch::apply(const GraphChange& change)
{
    if (!m_points)
        return;
    if (change.isEverything()) {
        rebuild(m_points);
        return;
    }
    // Removals go first, so that an id both removed and added in one edit keeps its new entry.
    if (!change.pointsRemoved().empty()) {
        // One pass for the whole edit, however many points it removed.
        const std::unordered_set<PointId> removed(change.pointsRemoved().begin(),
                                                  change.pointsRemoved().end());
        // remove_if keeps the order of what remains, which the binary searches need.
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [&](const Entry& entry) { return removed.count(entry.id); }),
                        m_entries.end());
    }
    for (const PointId id : change.pointsAdded())
        indexPoint(id);
    for (const PointId id : change.pointsRenamed()) {
        const auto it = entryOf(id);
        const auto point = m_points->find(id);
        if (it != m_entries.end() && point != m_points->end())
            it->foldedName = point->second->name().toCaseFolded();
    }
}

PointSearch::Result PointSearch::find(const QString& text, int limit) const
{
    Result result;
    result.query = LocationQuery::parse(text);
    const LocationQuery& query = result.query;
    if (!m_points || query.kind() == LocationQuery::Kind::Empty
        || query.kind() == LocationQuery::Kind::Position)
        return result;

    const auto keep = [&](PointId id) {
        ++result.total;
        // Compared as signed numbers, so a negative limit keeps nothing; with limit 2 and five
        // matches, points holds 2 and total is 5.
        if (static_cast<qint64>(result.points.size()) < limit)
            result.points.push_back(id);
    };
    PointId exactId = -1;
    if (query.kind() == LocationQuery::Kind::Id && m_points->count(query.id())) {
        exactId = query.id();
        keep(exactId);
    }
    const QString& needle = query.foldedName();
    // Every string contains the empty one, so going on would match all points.
    if (needle.isEmpty())
        return result;
    for (const Entry& entry : m_entries) {
        // The exact match is already counted and must not appear twice.
        if (entry.id != exactId && entry.foldedName.contains(needle))
            keep(entry.id);
    }
    return result;
}
