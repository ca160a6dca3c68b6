#pragma once

#include "spatial/segmentgrid.h"
#include "spatial/spatialgrid.h"

#include <QRectF>
#include <QtGlobal>

#include <cmath>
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
            const QRect cells(
                QPoint(toInt(std::floor(rect.left()) - 1), toInt(std::floor(rect.top()) - 1)),
                QPoint(toInt(std::ceil(rect.right()) + 1), toInt(std::ceil(rect.bottom()) + 1)));
            m_points.forEachCandidate(
                cells, [&f](const SpatialGrid<quint8>::Entry& entry) { f(std::size_t(entry.id)); });
        }
        m_links.forEachNear(rect, 0.0,
                            [&f](const SegmentGrid<>::Entry& entry) { f(std::size_t(entry.id)); });
    }

private:
    // A whole world coordinate held within the int range.
    static int toInt(double value);

    SpatialGrid<quint8> m_points;
    SegmentGrid<> m_links;
};
