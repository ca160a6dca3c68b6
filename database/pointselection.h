#pragma once

#include "database/routeids.h"

#include <cstddef>
#include <vector>

class GpsPoint;

// The selected points of a route store in ascending id, as plain pointers
// to points the store owns. One contiguous array: filling it with thousands
// of points at once costs one sort, not a node per point. Taking a point out
// leaves a hole that keeps its id, so that putting the same point back (a
// rolled-back removal) fills the hole again without moving the rest; holes
// go when entries are added elsewhere or the whole selection is replaced.
// Plain code.
class PointSelection
{
public:
    struct Entry
    {
        PointId id;
        // Null for a hole.
        GpsPoint* point;
    };

    // How many entries ahead a walk that reads each entry's point asks for
    // the point to be fetched (__builtin_prefetch): the points lie spread
    // over memory, and reads that overlap cost a fraction of reads in turn.
    static constexpr std::size_t PrefetchAhead = 8;

    // Points selected, holes not counted.
    std::size_t size() const { return m_entries.size() - m_holes; }
    bool empty() const { return size() == 0; }

    // Adds the point by its id; a point already there is kept once.
    void insert(GpsPoint* point);
    // Takes the point of that id out; unknown ids change nothing.
    void erase(PointId id);
    void clear();

    // Replaces everything by entries, which must be in ascending id without
    // repeats (holes allowed), and returns what was there.
    std::vector<Entry> replace(std::vector<Entry> entries);
    // Whether the points selected are exactly those of entries, which are in
    // ascending id; holes on either side do not count.
    bool holdsExactly(const std::vector<Entry>& entries) const;

    // Every entry in ascending id, holes included.
    const std::vector<Entry>& entries() const { return m_entries; }

    // Calls f(point) for every selected point, in ascending id.
    template <typename F>
    void forEach(F&& f) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.point) {
                f(entry.point);
            }
        }
    }

    // Sorts entries by id in time linear in their number (a radix sort over
    // the span of ids they cover) and drops repeated ids, keeping the first.
    static void sortById(std::vector<Entry>* entries);
    // The same into sorted, whose storage is reused; entries stay as they
    // are.
    static void sortById(const std::vector<Entry>& entries, std::vector<Entry>* sorted);

private:
    void dropHoles();

    std::vector<Entry> m_entries;
    std::size_t m_holes = 0;
};
