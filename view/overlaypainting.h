#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

// Shapes the route overlays paint with the labels.
namespace OverlayPainting {

// A filled arrowhead of the given size in view pixels at the middle of a to
// b, pointing to b.
void arrowhead(QPainter& painter, const QPointF& a, const QPointF& b, double size);

// Whether the segment's bounding box meets the rectangle.
bool segmentMeets(const QPointF& a, const QPointF& b, const QRectF& rect);

} // namespace OverlayPainting
