#pragma once

#include "spatial/segmentgrid.h"
#include "spatial/spatialgrid.h"

#include <QRectF>
#include <QtGlobal>

#include <cstddef>
#include <vector>

struct RouteCheckMark;

// The marks of the route checks' findings by where they lie: the point marks
// in a grid by position, the link marks in a segment grid. Made once for a
// run's marks, on the analyzer's worker thread, and only read after. Plain
// code.
class CheckMarkIndex
{
public:
    CheckMarkIndex() = default;
    explicit CheckMarkIndex(const std::vector<RouteCheckMark>& marks);

    // Calls f(position in the marks) for every point mark inside rect
    // (world units) and every link mark that crosses it, and for some near
    // it.
    template <typename F>
    void forEachNear(const QRectF& rect, F&& f) const
    {
        if (m_points.size() > 0) {
            // The grid places a point by its rounded position: a unit more
            // all round.
            m_points.forEachCandidate(
                SpatialGrid<quint8>::around(rect, 1),
                [&f](const SpatialGrid<quint8>::Entry& entry) { f(std::size_t(entry.id)); });
        }
        m_links.forEachNear(rect, 0.0,
                            [&f](const SegmentGrid<>::Entry& entry) { f(std::size_t(entry.id)); });
    }

private:
    SpatialGrid<quint8> m_points;
    SegmentGrid<> m_links;
};
