/*
 * Draws an SVG icon by replacing the colours in its text with palette colours and rendering the
 * result. The constructor reads the file once; paint asks pixmap for an image in device pixels,
 * and pixmap calls sourceFor only when its cache has no image of that size and those colours.
 * Accent colours pass through readableOn, which measures contrast from luminance.
 */
#include "ui/themedicon.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Both are lower case because sourceFor lowers each colour it finds before comparing.
const QString sourceInk = QStringLiteral("#37474f");
const QString sourcePaper = QStringLiteral("#ffffff");
// The contrast accent colours keep against the button colour: the usual
// minimum for graphical objects.
constexpr qreal minimumContrast = 3.0;

// Relative luminance of an sRGB colour.
qreal luminance(const QColor& colour)
{
    const auto channel = [](qreal c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}

qreal contrast(const QColor& a, const QColor& b)
{
    // The order of the two colours does not matter. The result runs from 1 for equal luminances to
    // 1.05 / 0.05 = 21 for black and white.
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The accent colour, darkened on a light background or lightened on a dark
// one until it stands out; the hue stays, so blue links stay blue.
QColor readableOn(QColor colour, const QColor& background)
{
    // Black and white contrast equally with a luminance of about 0.18, so above it darkening has
    // more room and below it lightening has.
    const bool darken = luminance(background) > 0.18;
    // Each step divides the colour's brightness by 1.1 or multiplies it by 1.12. The step limit
    // ends the loop for a colour that does not reach the contrast.
    for (int step = 0; step < 30 && contrast(colour, background) < minimumContrast; ++step)
        colour = darken ? colour.darker(110) : colour.lighter(112);
    return colour;
}

QPalette::ColorGroup colorGroup(QIcon::Mode mode)
{
    // Normal, active and selected icons share the active colours; only a disabled icon differs.
    return mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
}

} // namespace

ThemedIcon::ThemedIcon(const QString& svgPath)
    : m_path(svgPath)
{
    // If the file cannot be opened, m_source stays empty and pixmap returns a null pixmap.
    QFile file(svgPath);
    if (file.open(QIODevice::ReadOnly))
        m_source = file.readAll();
}

QIcon ThemedIcon::fromSvg(const QString& svgPath)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new ThemedIcon(svgPath));
}

QByteArray ThemedIcon::sourceFor(const QColor& ink, const QColor& paper) const
{
    static const QRegularExpression colourPattern(QStringLiteral("#[0-9a-fA-F]{6}"));
    const QString source = QString::fromUtf8(m_source);
    QString themed;
    // The end of the last colour replaced: the text between it and the next match is copied
    // unchanged, and so is the rest after the loop.
    int done = 0;
    auto matches = colourPattern.globalMatch(source);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        themed += source.midRef(done, match.capturedStart() - done);
        const QString colour = match.captured().toLower();
        if (colour == sourceInk)
            themed += ink.name();
        else if (colour == sourcePaper)
            themed += paper.name();
        else
            themed += readableOn(QColor(colour), paper).name();
        done = match.capturedEnd();
    }
    themed += source.midRef(done);
    return themed.toUtf8();
}

void ThemedIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // On a screen with ratio 2, a 16x16 rectangle gets a 32x32 pixmap. The ratio is set on a copy,
    // so the cached image keeps its own.
    QPixmap image = pixmap(rect.size() * ratio, mode, state);
    image.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, image);
}

QPixmap ThemedIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(state)
    if (size.isEmpty() || m_source.isEmpty())
        return QPixmap();
    const QPalette palette = QApplication::palette();
    const QColor ink = palette.color(colorGroup(mode), QPalette::ButtonText);
    const QColor paper = palette.color(colorGroup(mode), QPalette::Button);
    // Ink and paper determine the whole themed source, since accents depend on paper alone. Modes
    // with equal colours therefore share an entry, and the mode need not be in the key.
    const QString key = QStringLiteral("%1x%2 %3 %4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ink.name(), paper.name());
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;

    QSvgRenderer renderer(sourceFor(ink, paper));
    QPixmap image(size);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The icon keeps its square shape in the middle of a wider or taller
        // rectangle.
        const int side = qMin(size.width(), size.height());
        // For 48x32 the side is 32, drawn 8 pixels from the left and 0 from the top.
        renderer.render(&painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0,
                                         side, side));
    }
    m_cache.insert(key, image);
    return image;
}

QIconEngine* ThemedIcon::clone() const
{
    return new ThemedIcon(*this);
}

QString ThemedIcon::key() const
{
    return QStringLiteral("ThemedIcon");
}
