#pragma once

#include "parallel/threadsplit.h"

#include <QtGlobal>

#include <vector>

// Splits a map keyed by integer ids into up to parts runs that cover about
// equal spans of ids (and so about equal counts for ids given in sequence),
// for a walk split over threads that only read the map: the iterators at the
// runs' bounds, parts + 1 of them from begin() to end(); none for an empty
// map. Finding them costs a look-up per run, not a walk.
template <typename Map>
std::vector<typename Map::const_iterator> idRangeBounds(const Map& map, int parts)
{
    std::vector<typename Map::const_iterator> bounds;
    if (map.empty()) {
        return bounds;
    }
    const auto low = static_cast<quint64>(map.begin()->first);
    const quint64 width = static_cast<quint64>(map.rbegin()->first) - low;
    bounds.push_back(map.begin());
    for (int part = 1; part < parts; ++part) {
        bounds.push_back(map.lower_bound(
            static_cast<typename Map::key_type>(low + ThreadSplit::partBegin(width, parts, part))));
    }
    bounds.push_back(map.end());
    return bounds;
}
