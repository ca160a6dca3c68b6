#include "view/overlaypainting.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace OverlayPainting {

void arrowhead(QPainter& painter, const QPointF& a, const QPointF& b, double size)
{
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length <= 0)
        return;
    const QPointF unit = d / length;
    const QPointF normal(-unit.y(), unit.x());
    const QPointF tip = (a + b) / 2 + unit * (size / 2);
    const QPointF base = tip - unit * size;
    painter.drawPolygon(QPolygonF({tip, base + normal * (size / 2), base - normal * (size / 2)}));
}

bool segmentMeets(const QPointF& a, const QPointF& b, const QRectF& rect)
{
    return QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(rect);
}

} // namespace OverlayPainting
