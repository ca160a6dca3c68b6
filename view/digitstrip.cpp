#include "view/digitstrip.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Room round each piece for glyphs that reach beyond their advance or
// below the baseline further than the font says.
constexpr qreal Padding = 3;

} // namespace

DigitStrip::DigitStrip(const QFont& font, const QColor& color, const QString& prefix)
    : m_font(font)
    , m_color(color)
    , m_prefix(prefix)
{}

void DigitStrip::render(qreal ratio)
{
    m_ratio = ratio;
    const QFontMetricsF metrics(m_font);
    m_ascent = metrics.ascent();
    const auto text = [this](int piece) {
        return piece == 0 ? m_prefix : QString(QChar(u'0' + (piece - 1)));
    };
    // Each cell starts on a whole device pixel, so that a piece drawn at a
    // whole device pixel maps its pixels one to one.
    const qreal cellHeight = std::ceil((metrics.height() + 2 * Padding) * ratio);
    qreal left = 0;
    for (int piece = 0; piece < Pieces; ++piece) {
        m_advances[std::size_t(piece)] = metrics.horizontalAdvance(text(piece));
        const qreal width = std::ceil((m_advances[std::size_t(piece)] + 2 * Padding) * ratio);
        m_cells[std::size_t(piece)] = QRectF(left, 0, width, cellHeight);
        left += width;
    }
    m_image = QImage(int(left), int(cellHeight), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.scale(ratio, ratio);
    for (int piece = 0; piece < Pieces; ++piece) {
        const QRectF& cell = m_cells[std::size_t(piece)];
        painter.drawText(QPointF(cell.left() / ratio + Padding, m_ascent + Padding), text(piece));
    }
}

void DigitStrip::drawPiece(QPainter& painter, int piece, qreal* x, qreal y) const
{
    const QRectF& cell = m_cells[std::size_t(piece)];
    // On whole device pixels, as the cell was rendered.
    const qreal left = std::round((*x - Padding) * m_ratio) / m_ratio;
    painter.drawImage(QRectF(left, y, cell.width() / m_ratio, cell.height() / m_ratio), m_image,
                      cell);
    *x += m_advances[std::size_t(piece)];
}

void DigitStrip::draw(QPainter& painter, const QPointF& baseline, quint64 count, qreal ratio)
{
    if (ratio != m_ratio)
        render(ratio);
    const qreal top = std::round((baseline.y() - m_ascent - Padding) * ratio) / ratio;
    qreal x = baseline.x();
    drawPiece(painter, 0, &x, top);
    // The digits from the most significant one.
    char digits[20];
    int length = 0;
    do {
        digits[length++] = char(count % 10);
        count /= 10;
    } while (count > 0);
    while (length > 0)
        drawPiece(painter, 1 + digits[--length], &x, top);
}
