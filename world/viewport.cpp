/*
 * Converts between widget pixels and world units using a top-left corner, an extent and a
 * multiplier, the world units per pixel. Corner and extent are kept in 64 bits and clamped when
 * they change, so rect() can narrow them to int. Sizing, centring, dragging and zooming all end in
 * movedTo, which fits the corner to the extent. The changing methods return a copy; withMultiplier
 * alone keeps the old extent, so sizedFor has to follow it.
 */
#include "world/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint64 clampExtent(qint64 extent)
{
    return std::clamp<qint64>(extent, 0, Viewport::MaxExtent);
}

// A corner such that the whole extent, edges included, lies within the limit.
qint64 clampCorner(qint64 corner, qint64 extent)
{
    // An extent of 10 allows corners up to WorldLimit - 9, whose last unit is WorldLimit itself.
    // An extent of 0 counts as 1, so the corner stays within the limit too.
    return std::clamp<qint64>(corner, -Viewport::WorldLimit,
                              Viewport::WorldLimit - std::max<qint64>(extent, 1) + 1);
}

// Nearest whole number of a double, halves upward, within +-2^62 so that
// sums of a few of them stay far from the ends of 64 bits.
qint64 roundToInt64(double value)
{
    // NaN would pass through std::clamp, and casting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double limit = 4611686018427387904.0;
    return static_cast<qint64>(std::clamp(std::floor(value + 0.5), -limit, limit));
}

// The truncated product of a multiplier and a widget length.
qint64 truncatedExtent(double multiplier, int pixels)
{
    const double extent = std::trunc(multiplier * pixels);
    // Clamped while still a double, since casting an out-of-range double is undefined. A
    // multiplier of 1.5 over 101 pixels gives 151.
    return clampExtent(static_cast<qint64>(std::clamp(extent, 0.0, double(Viewport::MaxExtent))));
}

} // namespace

// Widened before subtracting, because right - left can overflow an int. The edges are inclusive,
// so a default QRect, with right at -1, gets extent 0. The corners wait for the body because they
// depend on the clamped extents.
Viewport::Viewport(const QRect& rect, double multiplier)
    : m_width(clampExtent(qint64(rect.right()) - rect.left() + 1))
    , m_height(clampExtent(qint64(rect.bottom()) - rect.top() + 1))
    , m_multiplier(clampMultiplier(multiplier))
{
    m_left = clampCorner(rect.left(), m_width);
    m_top = clampCorner(rect.top(), m_height);
}

bool Viewport::isValidMultiplier(double multiplier)
{
    return std::isfinite(multiplier) && multiplier >= MinMultiplier && multiplier <= MaxMultiplier;
}

double Viewport::clampMultiplier(double multiplier)
{
    // NaN fails every comparison and would come out of std::clamp unchanged; infinities simply end
    // at the nearer limit.
    if (std::isnan(multiplier)) {
        return DefaultMultiplier;
    }
    return std::clamp(multiplier, MinMultiplier, MaxMultiplier);
}

bool Viewport::isValidRect(const QRect& rect)
{
    const qint64 width = qint64(rect.right()) - rect.left() + 1;
    const qint64 height = qint64(rect.bottom()) - rect.top() + 1;
    // The extents are tested first: with one that is too large, clampCorner's upper bound could
    // fall below its lower one, which std::clamp does not allow.
    return width >= 0 && width <= MaxExtent && height >= 0 && height <= MaxExtent
           && clampCorner(rect.left(), width) == rect.left()
           && clampCorner(rect.top(), height) == rect.top();
}

int Viewport::roundToInt(double value)
{
    return static_cast<int>(std::clamp<qint64>(roundToInt64(value), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

QRect Viewport::rect() const
{
    // The corners keep left + width - 1 within the int range.
    return QRect(
        QPoint(static_cast<int>(m_left), static_cast<int>(m_top)),
        QPoint(static_cast<int>(m_left + m_width - 1), static_cast<int>(m_top + m_height - 1)));
}

Viewport Viewport::sizedFor(const QSize& pixels) const
{
    Viewport sized = *this;
    sized.m_width = truncatedExtent(m_multiplier, pixels.width());
    sized.m_height = truncatedExtent(m_multiplier, pixels.height());
    return sized.movedTo(m_left, m_top);
}

Viewport Viewport::withMultiplier(double multiplier) const
{
    Viewport changed = *this;
    changed.m_multiplier = clampMultiplier(multiplier);
    return changed;
}

Viewport Viewport::movedTo(qint64 left, qint64 top) const
{
    Viewport moved = *this;
    moved.m_left = clampCorner(left, m_width);
    moved.m_top = clampCorner(top, m_height);
    return moved;
}

Viewport Viewport::centeredOn(qint64 x, qint64 y) const
{
    // An extent of 101 puts 50 units on each side of the centre; an extent of 100 puts 49 before
    // it and 50 after.
    const qint64 halfWidth = std::max<qint64>(m_width - 1, 0) / 2;
    const qint64 halfHeight = std::max<qint64>(m_height - 1, 0) / 2;
    return movedTo(x - halfWidth, y - halfHeight);
}

Viewport Viewport::draggedBy(const QPoint& pixels, int factor) const
{
    // The corner moves against the drag: at multiplier 2 and factor 1, 10 pixels to the right
    // lower left by 20. Rounding comes before the factor, so the shift is a whole multiple of the
    // plain one.
    return movedTo(m_left - factor * roundToInt64(pixels.x() * m_multiplier),
                   m_top - factor * roundToInt64(pixels.y() * m_multiplier));
}

Viewport Viewport::zoomedAt(const QPoint& cursor, double multiplier, const QSize& pixels) const
{
    const Viewport zoomed = withMultiplier(multiplier).sizedFor(pixels);
    // Keeps the world point under the cursor in place unless the corner is clamped. With left
    // 1000, cursor x 100 and the multiplier going from 2 to 1, ax is 200 and bx 100, so left
    // becomes 1100 and the cursor stays on 1200.
    const qint64 ax = roundToInt64(cursor.x() * m_multiplier);
    const qint64 ay = roundToInt64(cursor.y() * m_multiplier);
    const qint64 bx = roundToInt64(cursor.x() * zoomed.m_multiplier);
    const qint64 by = roundToInt64(cursor.y() * zoomed.m_multiplier);
    return zoomed.movedTo(m_left + ax - bx, m_top + ay - by);
}

QPoint Viewport::screenToWorld(const QPoint& pixel) const
{
    const auto toInt = [](qint64 value) {
        return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
    };
    return QPoint(toInt(m_left + roundToInt64(pixel.x() * m_multiplier)),
                  toInt(m_top + roundToInt64(pixel.y() * m_multiplier)));
}

QPointF Viewport::worldToScreenF(const QPointF& world) const
{
    return QPointF((world.x() - static_cast<double>(m_left)) / m_multiplier,
                   (world.y() - static_cast<double>(m_top)) / m_multiplier);
}

QPoint Viewport::worldToScreen(const QPointF& world) const
{
    const QPointF screen = worldToScreenF(world);
    return QPoint(roundToInt(screen.x()), roundToInt(screen.y()));
}

QMatrix4x4 Viewport::projection(const QSize& pixels, const QSizeF& margin) const
{
    // Normalised device x = 2 * (sx + mx + 0.5) / (width + 2 mx) - 1 with
    // sx = (x - left) / multiplier, likewise y with the sign turned, since y
    // grows downwards. Worked out in doubles: in floats the corners near the
    // ends of the int range would cancel out.
    const double mx = margin.width();
    const double my = margin.height();
    // At least one pixel, so an empty widget without margin does not divide by zero.
    const double width = std::max(pixels.width(), 1) + 2.0 * mx;
    const double height = std::max(pixels.height(), 1) + 2.0 * my;
    const double sx = 2.0 / (m_multiplier * width);
    const double sy = -2.0 / (m_multiplier * height);
    // With left 0, multiplier 1, width 100 and no margin, sx is 0.02 and tx -0.99: world x 0 lands
    // on -0.99 and 99 on 0.99, the centres of the outer pixels.
    const double tx = -static_cast<double>(m_left) * sx + (2.0 * mx + 1.0) / width - 1.0;
    const double ty = -static_cast<double>(m_top) * sy - (2.0 * my + 1.0) / height + 1.0;
    // The constructor takes its values row by row, so the translation sits at the end of the first
    // two rows.
    return QMatrix4x4(static_cast<float>(sx), 0.0f, 0.0f, static_cast<float>(tx), 0.0f,
                      static_cast<float>(sy), 0.0f, static_cast<float>(ty), 0.0f, 0.0f, -1.0f, 0.0f,
                      0.0f, 0.0f, 0.0f, 1.0f);
}

bool Viewport::operator==(const Viewport& other) const
{
    return m_left == other.m_left && m_top == other.m_top && m_width == other.m_width
           && m_height == other.m_height && m_multiplier == other.m_multiplier;
}
