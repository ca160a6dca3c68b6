#include "view/routecheckslayer.h"

#include "models/checkmarkindex.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"
#include "world/viewport.h"

#include <QPainter>

#include <algorithm>

namespace {

// How far beyond the view, in view pixels, a mark may lie and still paint
// into it: a ring's radius and pen, a stroke's round cap.
constexpr double Reach = 12.0;

} // namespace

RouteChecksLayer::RouteChecksLayer(const RouteAnalyzer* analyzer)
    : m_analyzer(analyzer)
{}

std::vector<std::size_t> RouteChecksLayer::marksShown(const Viewport& view, const QSize& size) const
{
    std::vector<std::size_t> shown;
    if (!m_analyzer->checksEnabled() || m_analyzer->marks().empty())
        return shown;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    const QRectF screen =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-Reach, -Reach, Reach, Reach);
    // The part of the world the screen test can pass, a pixel and a unit
    // more all round for the conversion's rounding.
    const double grow = (Reach + 1) * view.multiplier() + 1;
    const QRectF world(double(view.left()) - grow, double(view.top()) - grow,
                       double(view.width()) + 2 * grow, double(view.height()) + 2 * grow);
    m_analyzer->markIndex().forEachNear(world, [&](std::size_t i) {
        const RouteCheckMark& mark = marks[i];
        const QPointF a = view.worldToScreenF(mark.a);
        if (mark.link ? OverlayPainting::segmentMeets(a, view.worldToScreenF(mark.b), screen)
                      : screen.contains(a))
            shown.push_back(i);
    });
    std::sort(shown.begin(), shown.end());
    return shown;
}

void RouteChecksLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Labels)
        return;
    const std::vector<std::size_t> shown = marksShown(frame.view, frame.size);
    if (shown.empty())
        return;
    const Viewport& view = frame.view;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i : shown) {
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
