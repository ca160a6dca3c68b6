/*
 * Sorts the marks into a point grid and a link grid in two passes. The first counts the points and
 * the links of each length class and finds the extent, from which the cell sizes follow; the
 * second files each mark under its position in the vector, the number forEachNear hands back.
 */
#include "models/checkmarkindex.h"

#include "models/routeanalyzer.h"

#include <algorithm>

CheckMarkIndex::CheckMarkIndex(const std::vector<RouteCheckMark>& marks)
{
    // The number of marks of each kind and the extent first, for the cell
    // sizes.
    std::size_t points = 0;
    SegmentGrid<>::Counts links{};
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const RouteCheckMark& mark = marks[i];
        if (mark.link) {
            // Measured from the ends narrowed to float, the same values the second pass stores.
            const double length = SegmentGrid<>::lengthOf(float(mark.a.x()), float(mark.a.y()),
                                                          float(mark.b.x()), float(mark.b.y()));
            ++links[std::size_t(SegmentGrid<>::lengthClass(length))];
        } else {
            ++points;
        }
        // The first mark sets all four edges: starting from 0, marks between x 500 and 700 would
        // stretch the extent to the origin.
        left = i == 0 ? mark.a.x() : std::min(left, mark.a.x());
        right = i == 0 ? mark.a.x() : std::max(right, mark.a.x());
        top = i == 0 ? mark.a.y() : std::min(top, mark.a.y());
        bottom = i == 0 ? mark.a.y() : std::max(bottom, mark.a.y());
    }
    const QRect extent =
        SpatialGrid<quint8>::around(QRectF(QPointF(left, top), QPointF(right, bottom)), 0);
    m_points.reset(SpatialGrid<quint8>::cellSizeFor(extent, points));
    m_points.reserve(points);
    m_links.reset(links, extent);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const RouteCheckMark& mark = marks[i];
        if (mark.link) {
            m_links.add(qint64(i), float(mark.a.x()), float(mark.a.y()), float(mark.b.x()),
                        float(mark.b.y()), {});
        } else {
            m_points.insert(qint64(i), float(mark.a.x()), float(mark.a.y()), 0);
        }
    }
}
