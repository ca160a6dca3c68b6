#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

// A fixed prefix followed by a count, drawn with a painter from one image of
// the prefix and the ten digits, rasterised once per pixel ratio. A count
// that changes every frame (the recording mark's) then rasterises and
// uploads nothing: drawing a text anew would lay it out and rasterise new
// glyphs, and growing the painter's glyph cache stalls a frame for tens of
// milliseconds with a software renderer.
class DigitStrip
{
public:
    DigitStrip(const QFont& font, const QColor& color, const QString& prefix);

    // Draws the prefix and then count in decimal, the text's baseline
    // starting at baseline (in the painter's pixels); ratio is the
    // painter's device pixels per pixel.
    void draw(QPainter& painter, const QPointF& baseline, quint64 count, qreal ratio);

    // The image the pieces are drawn from (for a pixel ratio set by draw()).
    const QImage& image() const { return m_image; }

private:
    // The prefix, then the digits 0 to 9.
    static constexpr int Pieces = 11;

    void render(qreal ratio);
    void drawPiece(QPainter& painter, int piece, qreal* x, qreal y) const;

    QFont m_font;
    QColor m_color;
    QString m_prefix;
    qreal m_ratio = 0;
    QImage m_image;
    // Each piece's cell in the image (device pixels) and its advance
    // (pixels); a cell holds its glyphs Padding pixels in from its left edge
    // and the baseline at m_ascent + Padding.
    std::array<QRectF, Pieces> m_cells;
    std::array<qreal, Pieces> m_advances{};
    qreal m_ascent = 0;
};
