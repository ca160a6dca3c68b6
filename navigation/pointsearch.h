#pragma once

#include "database/gpsdatabase.h"
#include "database/routeids.h"
#include "navigation/locationquery.h"

#include <QString>

#include <vector>

// Finds route points by name, id or position for the find field. Keeps the
// case-folded name of every point in ascending id order, built once per
// database and kept current from the graph's change notifications, so that
// a keystroke costs one pass over short strings and no folding.
class PointSearch
{
public:
    struct Result
    {
        LocationQuery query;
        // Matching points in ascending id order, at most the limit asked
        // for; an exact id match comes first.
        std::vector<PointId> points;
        // Every matching point, also those beyond the limit.
        qint64 total = 0;
    };

    // Indexes every point of points (null: none). The map must outlive
    // the index or the next rebuild.
    void rebuild(const PointMap* points);
    // Brings the index up to date after an edit of the same map.
    void apply(const GraphChange& change);

    Result find(const QString& text, int limit) const;

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        PointId id;
        QString foldedName;
    };

    std::vector<Entry>::iterator entryOf(PointId id);
    void indexPoint(PointId id);

    const PointMap* m_points = nullptr;
    std::vector<Entry> m_entries;
};
