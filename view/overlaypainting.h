#pragma once

#include <QPointF>
#include <QRectF>

// Geometry tests the route overlays share when they paint with the labels.
namespace OverlayPainting {

// Whether the segment's bounding box meets the rectangle.
bool segmentMeets(const QPointF& a, const QPointF& b, const QRectF& rect);

} // namespace OverlayPainting
