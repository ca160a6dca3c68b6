#include "view/routecheckslayer.h"

#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"

#include <QPainter>

RouteChecksLayer::RouteChecksLayer(const RouteAnalyzer* analyzer)
    : m_analyzer(analyzer)
{}

void RouteChecksLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Labels || !m_analyzer->checksEnabled() || m_analyzer->marks().empty())
        return;
    const Viewport& view = frame.view;
    const QRectF screen = QRectF(QPointF(0, 0), QSizeF(frame.size)).adjusted(-12, -12, 12, 12);
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const RouteCheckMark& mark : m_analyzer->marks()) {
        const QPointF a = view.worldToScreenF(mark.a);
        QColor color = RouteChecksModel::color(mark.check);
        if (mark.link) {
            const QPointF b = view.worldToScreenF(mark.b);
            if (!OverlayPainting::segmentMeets(a, b, screen))
                continue;
            color.setAlpha(190);
            painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(a, b);
        } else if (screen.contains(a)) {
            painter.setPen(QPen(color, 3));
            painter.drawEllipse(a, 11.0, 11.0);
        }
    }
    painter.restore();
}
