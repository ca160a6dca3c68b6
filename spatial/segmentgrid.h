#pragma once

#include "spatial/spatialgrid.h"

#include <QRect>
#include <QRectF>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

// Line segments in world units, found by where they lie: those whose middle
// lies in a rectangle, and those that may cross one. Each segment has a
// unique id, its two ends and a value of type T. The segments are kept by
// their middles in one SpatialGrid per class of length, class c holding
// those at least 2^(c - 1) and less than 2^c units long (class 0 those
// shorter than a unit, the last class the longer rest): a query visits the
// cells it covers in the classes that can hold what it asks for, grown for
// each class by half the longest segment the class has held, so that short
// segments far off and segments too short for the query are never visited.
// Adding and removing a segment cost the size of its cell and, for a
// removal, the classes tried before its own. Plain code, no toolkit objects.
struct SegmentNoValue
{};

template <typename T = SegmentNoValue>
class SegmentGrid
{
public:
    struct Segment
    {
        float x1, y1, x2, y2;
        T value;
    };
    using Grid = SpatialGrid<Segment>;
    using Entry = typename Grid::Entry;

    // Float ends in the range a route file keeps give segments under 2^26
    // units.
    static constexpr int LengthClasses = 27;
    using Counts = std::array<std::size_t, LengthClasses>;

    static double lengthOf(float x1, float y1, float x2, float y2)
    {
        const double dx = double(x2) - x1;
        const double dy = double(y2) - y1;
        return std::sqrt(dx * dx + dy * dy);
    }

    static int lengthClass(double length)
    {
        if (!(length >= 1.0)) {
            return 0;
        }
        return std::min(std::ilogb(length) + 1, LengthClasses - 1);
    }

    std::size_t size() const
    {
        std::size_t count = 0;
        for (const Grid& grid : m_grids) {
            count += grid.size();
        }
        return count;
    }

    // Empties the grid and sizes each class's cells for that many segments
    // over extent (world units, the middles').
    void reset(const Counts& counts, const QRect& extent)
    {
        for (std::size_t c = 0; c < m_grids.size(); ++c) {
            m_grids[c].reset(Grid::cellSizeFor(extent, counts[c]));
            m_grids[c].reserve(counts[c]);
        }
        m_longest.fill(0.0);
    }

    void clear()
    {
        for (Grid& grid : m_grids) {
            grid.clear();
        }
        m_longest.fill(0.0);
    }

    // Adds the segment, or replaces the one of that id.
    void insert(qint64 id, float x1, float y1, float x2, float y2, T value)
    {
        const auto c = static_cast<std::size_t>(lengthClass(lengthOf(x1, y1, x2, y2)));
        if (!m_grids[c].contains(id)) {
            remove(id);
        }
        add(id, x1, y1, x2, y2, value);
    }

    // Adds a segment whose id the grid does not hold (filling it at once,
    // this saves looking for the id in every class).
    void add(qint64 id, float x1, float y1, float x2, float y2, T value)
    {
        const double length = lengthOf(x1, y1, x2, y2);
        const auto c = static_cast<std::size_t>(lengthClass(length));
        m_longest[c] = std::max(m_longest[c], length);
        m_grids[c].insert(id, float((double(x1) + x2) / 2), float((double(y1) + y2) / 2),
                          Segment{x1, y1, x2, y2, value});
    }

    // Returns false when the id was not there.
    bool remove(qint64 id)
    {
        for (Grid& grid : m_grids) {
            if (grid.remove(id)) {
                return true;
            }
        }
        return false;
    }

    // Calls f(entry) for segments at least minLength long whose middle lies
    // in rect (world units, edges included): every one of them, and some
    // near it or shorter.
    template <typename F>
    void forEachWithMiddleIn(const QRectF& rect, double minLength, F&& f) const
    {
        visit(rect, minLength, false, f);
    }

    // Calls f(entry) for segments at least minLength long that may cross
    // rect (world units): every one that does, and some near it or shorter.
    template <typename F>
    void forEachNear(const QRectF& rect, double minLength, F&& f) const
    {
        visit(rect, minLength, true, f);
    }

private:
    template <typename F>
    void visit(const QRectF& rect, double minLength, bool reach, F&& f) const
    {
        // The longest class first; a class whose segments are all shorter
        // than minLength ends the walk, as every class below it does too.
        for (int c = LengthClasses - 1; c >= 0; --c) {
            if (c < LengthClasses - 1 && std::ldexp(1.0, c) <= minLength) {
                break;
            }
            const Grid& grid = m_grids[std::size_t(c)];
            if (grid.size() == 0 || m_longest[std::size_t(c)] < minLength) {
                continue;
            }
            // The grid places a middle by its rounded position: a unit more
            // all round, and a segment crossing rect has its middle within
            // half its length of it.
            const double grow = (reach ? m_longest[std::size_t(c)] / 2 : 0.0) + 1.0;
            grid.forEachCandidate(Grid::around(rect, grow), f);
        }
    }

    std::array<Grid, LengthClasses> m_grids;
    // The longest segment each class has held since it was last emptied.
    std::array<double, LengthClasses> m_longest{};
};
