#include "view/routecheckslayer.h"

#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"
#include "world/viewport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far beyond the view, in view pixels, a mark may lie and still paint
// into it: a ring's radius and pen, a stroke's round cap.
constexpr double Reach = 12.0;

} // namespace

RouteChecksLayer::RouteChecksLayer(const RouteAnalyzer* analyzer)
    : m_analyzer(analyzer)
{}

void RouteChecksLayer::index()
{
    m_hasIndex = true;
    m_indexed = m_analyzer->marksSerial();
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    size_t points = 0;
    SegmentGrid<>::Counts links{};
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
        const RouteCheckMark& mark = marks[i];
        if (mark.link) {
            const double length = SegmentGrid<>::lengthOf(float(mark.a.x()), float(mark.a.y()),
                                                          float(mark.b.x()), float(mark.b.y()));
            ++links[size_t(SegmentGrid<>::lengthClass(length))];
        } else {
            ++points;
        }
        left = i == 0 ? mark.a.x() : std::min(left, mark.a.x());
        right = i == 0 ? mark.a.x() : std::max(right, mark.a.x());
        top = i == 0 ? mark.a.y() : std::min(top, mark.a.y());
        bottom = i == 0 ? mark.a.y() : std::max(bottom, mark.a.y());
    }
    const auto bound = [](double value) {
        return int(std::clamp(value, double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    const QRect extent(QPoint(bound(std::floor(left)), bound(std::floor(top))),
                       QPoint(bound(std::ceil(right)), bound(std::ceil(bottom))));
    m_points.reset(SpatialGrid<quint8>::cellSizeFor(extent, points));
    m_points.reserve(points);
    m_links.reset(links, extent);
    for (size_t i = 0; i < marks.size(); ++i) {
        const RouteCheckMark& mark = marks[i];
        if (mark.link) {
            m_links.insert(qint64(i), float(mark.a.x()), float(mark.a.y()), float(mark.b.x()),
                           float(mark.b.y()), {});
        } else {
            m_points.insert(qint64(i), float(mark.a.x()), float(mark.a.y()), 0);
        }
    }
}

std::vector<size_t> RouteChecksLayer::marksShown(const Viewport& view, const QSize& size)
{
    std::vector<size_t> shown;
    if (!m_analyzer->checksEnabled() || m_analyzer->marks().empty())
        return shown;
    if (!m_hasIndex || m_indexed != m_analyzer->marksSerial())
        index();
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    const QRectF screen =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-Reach, -Reach, Reach, Reach);
    // The part of the world the screen test can pass, a pixel and a unit
    // more all round for the conversion's rounding.
    const double grow = (Reach + 1) * view.multiplier() + 1;
    const QRectF world(double(view.left()) - grow, double(view.top()) - grow,
                       double(view.width()) + 2 * grow, double(view.height()) + 2 * grow);
    const auto bound = [](double value) {
        return int(std::clamp(value, double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    const QRect cells(QPoint(bound(std::floor(world.left())), bound(std::floor(world.top()))),
                      QPoint(bound(std::ceil(world.right())), bound(std::ceil(world.bottom()))));
    m_points.forEachCandidate(cells, [&](const SpatialGrid<quint8>::Entry& entry) {
        if (screen.contains(view.worldToScreenF(marks[size_t(entry.id)].a)))
            shown.push_back(size_t(entry.id));
    });
    m_links.forEachNear(world, 0.0, [&](const SegmentGrid<>::Entry& entry) {
        const RouteCheckMark& mark = marks[size_t(entry.id)];
        if (OverlayPainting::segmentMeets(view.worldToScreenF(mark.a), view.worldToScreenF(mark.b),
                                          screen))
            shown.push_back(size_t(entry.id));
    });
    std::sort(shown.begin(), shown.end());
    return shown;
}

void RouteChecksLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Labels)
        return;
    const std::vector<size_t> shown = marksShown(frame.view, frame.size);
    if (shown.empty())
        return;
    const Viewport& view = frame.view;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (size_t i : shown) {
        const RouteCheckMark& mark = marks[i];
        const QPointF a = view.worldToScreenF(mark.a);
        QColor color = RouteChecksModel::color(mark.check);
        if (mark.link) {
            color.setAlpha(190);
            painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(a, view.worldToScreenF(mark.b));
        } else {
            painter.setPen(QPen(color, 3));
            painter.drawEllipse(a, 11.0, 11.0);
        }
    }
    painter.restore();
}
