/*
 * Tests a segment's bounding box, grown by one unit because a horizontal or vertical segment's box
 * has no area and would intersect nothing.
 */
#include "view/overlaypainting.h"

namespace OverlayPainting {

bool segmentMeets(const QPointF& a, const QPointF& b, const QRectF& rect)
{
    return QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(rect);
}

} // namespace OverlayPainting
