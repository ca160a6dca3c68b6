/*
 * Draws each new text into a scratch image, crops it and copies its alpha into m_pixels, the copy
 * of the texture in main memory. add() touches only that copy and widens the range of dirty rows;
 * bind() later sends those rows, or the whole image when the texture has no storage of the current
 * size. reset() has to come first, since with a side of 0 no text fits. The entries returned point
 * into m_entries, so clear() and reset() end them.
 */
#include "view/textatlas.h"

#include <QFontMetrics>
#include <QOpenGLFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Room left round a text's ink, in view pixels: smoothed glyph edges and
// bearings reach a little beyond the measured box.
constexpr int Margin = 2;

} // namespace

TextAtlas::TextAtlas() = default;

TextAtlas::~TextAtlas() = default;

void TextAtlas::reset(const QFont& font, double pixelRatio, int side)
{
    m_font = font;
    // add() divides by the ratio, so it must stay above zero.
    m_pixelRatio = pixelRatio > 0.0 ? pixelRatio : 1.0;
    // A new font or ratio alone keeps the image and the texture storage.
    if (side != m_side) {
        m_side = side;
        m_pixels = QImage(side, side, QImage::Format_Grayscale8);
        m_textureSized = false;
    }
    clear();
}

void TextAtlas::clear()
{
    m_entries.clear();
    m_pixels.fill(0);
    m_shelfTop = 0;
    m_shelfHeight = 0;
    m_shelfX = 0;
    // The cleared texels are written with the next texts' rows; rows never
    // written again are never looked up.
    m_dirtyTop = 0;
    m_dirtyBottom = 0;
}

const TextAtlas::Entry* TextAtlas::add(const QString& text)
{
    const auto found = m_entries.constFind(text);
    if (found != m_entries.constEnd()) {
        return &found.value();
    }
    const QFontMetrics metrics(m_font);
    const QRect ink = metrics.boundingRect(text);
    const double r = m_pixelRatio;
    // The box is measured from the baseline start in framebuffer pixels and rounded outward: at
    // ratio 1.5 an ink left of -1 gives (-1 - 2) * 1.5 = -4.5, so -5. Including 0 and the advance
    // keeps it from being empty for a text without ink.
    const int left = int(std::floor((std::min(ink.left(), 0) - Margin) * r));
    const int right =
        int(std::ceil((std::max(ink.right() + 1, metrics.horizontalAdvance(text)) + Margin) * r));
    const int top = int(std::floor((std::min(ink.top(), -metrics.ascent()) - Margin) * r));
    const int bottom = int(std::ceil((std::max(ink.bottom() + 1, metrics.descent()) + Margin) * r));
    const int width = right - left;
    const int height = bottom - top;
    // Rasterised first, then cropped to its ink: the quads that draw it
    // cover only pixels that show something.
    QImage scratch(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and leftover alpha would count as ink below.
    scratch.fill(Qt::transparent);
    scratch.setDevicePixelRatio(r);
    {
        QPainter painter(&scratch);
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        // The scratch image carries the ratio, so the painter takes view pixels; dividing by r
        // puts the baseline start at image pixel (-left, -top).
        painter.drawText(QPointF(-left / r, -top / r), text);
    }
    // Inverted bounds: the first inked pixel sets all four, and x1 stays -1 when there is none.
    int x0 = width;
    int y0 = height;
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(source[x]) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // Blanks only keep one empty texel.
    const QRect inked = x1 < 0 ? QRect(0, 0, 1, 1) : QRect(QPoint(x0, y0), QPoint(x1, y1));
    // Too large even for an empty texture, so clearing makes no room for it.
    if (inked.width() > m_side || inked.height() > m_side) {
        return nullptr;
    }
    // With a side of 256, a text 10 wide at column 250 would end at 260, so it opens a new shelf
    // below the tallest text of this one.
    if (m_shelfX + inked.width() > m_side) {
        m_shelfTop += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    if (m_shelfTop + inked.height() > m_side) {
        return nullptr;
    }
    const QPoint at(m_shelfX, m_shelfTop);
    m_shelfX += inked.width();
    // The shelf may still grow, as nothing lies below it yet.
    m_shelfHeight = std::max(m_shelfHeight, inked.height());

    for (int y = 0; y < inked.height(); ++y) {
        const auto* source =
            reinterpret_cast<const QRgb*>(scratch.constScanLine(inked.top() + y)) + inked.left();
        uchar* target = m_pixels.scanLine(at.y() + y) + at.x();
        for (int x = 0; x < inked.width(); ++x) {
            target[x] = uchar(qAlpha(source[x]));
        }
    }
    // Equal ends mean no dirty rows; taking the minimum with that 0 would stretch the range up to
    // the top row.
    if (m_dirtyTop == m_dirtyBottom) {
        m_dirtyTop = at.y();
        m_dirtyBottom = at.y() + inked.height();
    } else {
        m_dirtyTop = std::min(m_dirtyTop, at.y());
        m_dirtyBottom = std::max(m_dirtyBottom, at.y() + inked.height());
    }
    // Cropping moves the box's corner: with left -5 and ink from column 3, the baseline start lies
    // 5 - 3 = 2 pixels right of the cropped edge.
    const QPoint origin(-left - inked.left(), -top - inked.top());
    return &m_entries.insert(text, Entry{QRect(at, inked.size()), origin}).value();
}

void TextAtlas::bind(QOpenGLFunctions& gl)
{
    if (m_texture == 0) {
        gl.glGenTextures(1, &m_texture);
        m_textureSized = false;
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!m_textureSized) {
        // Texels map one to one to pixels, so no smoothing is wanted; GL's default minifying
        // filter would also need mipmaps, which are not made here.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, m_side, m_side, 0, GL_RED, GL_UNSIGNED_BYTE,
                        m_pixels.constBits());
        m_textureSized = true;
    } else if (m_dirtyBottom > m_dirtyTop) {
        // Whole rows are sent, so the source can start directly at the first dirty row.
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, m_dirtyTop, m_side, m_dirtyBottom - m_dirtyTop,
                           GL_RED, GL_UNSIGNED_BYTE, m_pixels.constScanLine(m_dirtyTop));
    }
    m_dirtyTop = 0;
    m_dirtyBottom = 0;
}

void TextAtlas::unbind(QOpenGLFunctions& gl)
{
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void TextAtlas::releaseGL(QOpenGLFunctions& gl)
{
    if (m_texture != 0) {
        gl.glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    m_textureSized = false;
    // The next bind() uploads every text held.
    m_dirtyTop = 0;
    m_dirtyBottom = 0;
}
