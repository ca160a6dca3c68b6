#pragma once

#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

// The part of the world the map view shows, as a plain value: the top-left
// corner and the size in world units and the multiplier (world units per
// screen pixel). Every conversion between screen pixels and world units goes
// through here, with one set of rounding rules:
//
// - a whole number from a fraction is the nearest one, halves upward
//   (9.5 -> 10, -9.5 -> -9), as qRound does;
// - the size is the multiplier times the widget size, truncated;
// - the world point left + round(sx * multiplier) is shown at the centre of
//   the screen pixel sx, and the drawing uses the very same mapping.
//
// All arithmetic runs in 64 bits or in doubles. Corners are held within
// +-(2^31 - 1) so that the rectangle, including its inclusive right and
// bottom edges, always fits in an int.
class Viewport
{
public:
    static constexpr double ZoomStep = 1.3;
    // A wheel step zooms in only from above ZoomInStop and out only from
    // below ZoomOutStop, so the multiplier may end one step beyond either.
    static constexpr double ZoomInStop = 0.6;
    static constexpr double ZoomOutStop = 300.0;
    static constexpr double MinMultiplier = ZoomInStop / ZoomStep;
    static constexpr double MaxMultiplier = ZoomOutStop * ZoomStep;
    static constexpr double DefaultMultiplier = 1.0;
    // The outermost world coordinate a corner may take, in both directions.
    static constexpr qint64 WorldLimit = 2147483647;
    // No view is wider or higher than this many world units.
    static constexpr qint64 MaxExtent = qint64(1) << 30;

    Viewport() = default;
    // rect in world units with inclusive edges; a right edge one less than
    // the left (and likewise bottom and top) is an empty viewport.
    Viewport(const QRect& rect, double multiplier);

    // Finite and within [MinMultiplier, MaxMultiplier].
    static bool isValidMultiplier(double multiplier);
    // The nearest valid multiplier; DefaultMultiplier for NaN.
    static double clampMultiplier(double multiplier);
    // Whether rect describes a viewport the map can show as it stands:
    // corners within the world limit and a size from 0 to MaxExtent.
    static bool isValidRect(const QRect& rect);
    // Nearest whole number, halves upward, held within the int range; 0 for NaN.
    static int roundToInt(double value);

    qint64 left() const { return m_left; }
    qint64 top() const { return m_top; }
    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }
    double multiplier() const { return m_multiplier; }
    QRect rect() const;

    // The same top-left corner with the size a widget of pixels needs.
    Viewport sizedFor(const QSize& pixels) const;
    Viewport withMultiplier(double multiplier) const;
    // The top-left corner moved to (left, top), held within the limits.
    Viewport movedTo(qint64 left, qint64 top) const;
    // Moved, keeping the size, so that its top-left corner is
    // (x - (width - 1) / 2, y - (height - 1) / 2), the halves truncated.
    Viewport centeredOn(qint64 x, qint64 y) const;
    // Dragged by pixels on screen: the top-left corner goes back by
    // factor * round(pixels * multiplier) in each direction.
    Viewport draggedBy(const QPoint& pixels, int factor = 1) const;
    // The multiplier changed so that the world point left + round(p *
    // multiplier) of the cursor pixel p stays under it; then sized for pixels.
    Viewport zoomedAt(const QPoint& cursor, double multiplier, const QSize& pixels) const;

    // The world point shown at the centre of a screen pixel.
    QPoint screenToWorld(const QPoint& pixel) const;
    // Where a world point lies on screen, in pixels from the top-left
    // corner of the view (not rounded).
    QPointF worldToScreenF(const QPointF& world) const;
    // The pixel whose centre is nearest to the world point.
    QPoint worldToScreen(const QPointF& world) const;

    // The orthographic projection for a view of pixels: world point
    // left + sx * multiplier lands on the centre of pixel sx, y downwards.
    // With a margin, for a drawing area grown by margin.width() pixels on
    // the left and on the right and margin.height() above and below: every
    // world point lands where it lands without one.
    QMatrix4x4 projection(const QSize& pixels, const QSizeF& margin = QSizeF()) const;

    bool operator==(const Viewport& other) const;
    bool operator!=(const Viewport& other) const { return !(*this == other); }

private:
    qint64 m_left = 0;
    qint64 m_top = 0;
    qint64 m_width = 0;
    qint64 m_height = 0;
    double m_multiplier = DefaultMultiplier;
};
