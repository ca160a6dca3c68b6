/*
 * Shows a bar of a round number of world units at the map's current zoom, with that number above
 * it. Each frame the map view swaps triggers follow, which recomputes the length only when the
 * multiplier has changed; painting then uses the stored length.
 */
#include "view/scalebar.h"

#include "world/worldmap.h"

#include <QEvent>
#include <QLocale>
#include <QOpenGLWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Margin = 4;
constexpr int TickHeight = 6;

} // namespace

// The multiplier is world units per pixel. With 3 and 100 pixels, longest is 300 and power 100;
// 500 is too long, 200 fits, so the bar is 200 units and 67 pixels.
ScaleBar::Length ScaleBar::lengthFor(double multiplier, int maxPixels)
{
    Length length;
    const double longest = multiplier * maxPixels;
    if (!(longest >= 1.0) || !std::isfinite(longest)) {
        // Less than one unit fits, so this is one unit's width, more than maxPixels; paintEvent
        // cuts it to the widget.
        length.pixels = static_cast<int>(std::lround(1.0 / multiplier));
        return length;
    }
    // The largest 1, 2 or 5 times 10^n not above longest; the power is
    // corrected for the rounding of log10 near whole powers.
    auto power = static_cast<qint64>(std::pow(10.0, std::floor(std::log10(longest))));
    while (power > 1 && power > longest)
        power /= 10;
    // Catches a logarithm rounded down, such as 2.999 for 1000, which would start from 100.
    while (power * 10 <= longest)
        power *= 10;
    qint64 units = power;
    // Tries 5 before 2 so the longer step wins; if neither fits, one times the power stays.
    for (const int step : {5, 2}) {
        if (power * step <= longest) {
            units = power * step;
            break;
        }
    }
    length.worldUnits = units;
    length.pixels = static_cast<int>(std::lround(static_cast<double>(units) / multiplier));
    return length;
}

ScaleBar::ScaleBar(QOpenGLWidget* mapView, const WorldMap* map)
    : QWidget(mapView)
    , m_map(map)
{
    setObjectName(QStringLiteral("scaleBar"));
    // Lets clicks and drags over the bar reach the map view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(mapView, &QOpenGLWidget::frameSwapped, this, &ScaleBar::follow);
    // Sets the first length without waiting for a frame.
    follow();
}

void ScaleBar::follow()
{
    const double multiplier = m_map->mapMultiplier();
    if (multiplier == m_multiplier)
        return;
    m_multiplier = multiplier;
    m_length = lengthFor(multiplier, MaxBarPixels);
    setAccessibleName(tr("Масштабная линейка"));
    // text() reads m_length, so this must come after it is set.
    setAccessibleDescription(text());
    update();
}

QString ScaleBar::text() const
{
    return tr("%1 ед.").arg(QLocale().toString(m_length.worldUnits));
}

QSize ScaleBar::sizeHint() const
{
    const int textHeight = fontMetrics().height();
    // The three margins lie above the text, within its rectangle and below the bar.
    return QSize(MaxBarPixels + 2 * Margin, textHeight + TickHeight + 3 * Margin);
}

void ScaleBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The accessible strings are stored translated and must be set again; the painted text is
        // translated at each repaint.
        setAccessibleName(tr("Масштабная линейка"));
        setAccessibleDescription(text());
        update();
    }
    QWidget::changeEvent(event);
}

void ScaleBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int bar = std::min(m_length.pixels, width() - 2 * Margin);
    const int baseline = height() - Margin;
    // A translucent backing keeps the bar readable over any tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    // Wide enough for the longer of bar and text, with a margin at both sides.
    const int backing = std::max(bar, fontMetrics().horizontalAdvance(text())) + 2 * Margin;
    painter.drawRoundedRect(QRect(0, 0, std::min(backing, width()), height()), 3, 3);

    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(Margin, baseline, Margin + bar, baseline);
    painter.drawLine(Margin, baseline, Margin, baseline - TickHeight);
    painter.drawLine(Margin + bar, baseline, Margin + bar, baseline - TickHeight);
    painter.drawText(QRect(Margin, Margin, width() - 2 * Margin, baseline - TickHeight - Margin),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
