/*
 * Draws crosses and labels over the markers with a QPainter. paint() walks the players, skips
 * those outside the view, and takes text and colour from labelOf() and colourOf(), which hold no
 * state; CharacterLayer colours its trails with colourOf() too.
 */
#include "view/characterpainter.h"

#include "botlink/charactercolor.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>

#include <algorithm>

namespace {

const QColor CrossColour(200, 30, 30);

} // namespace

QColor CharacterPainter::colourOf(const CustomGameObject& player)
{
    const QColor colour = CharacterColor::of(player.objId());
    // The same test as markerCode() in CharacterLayer; if they differed, a marker and its label
    // would disagree.
    return player.isStale() || player.disconnectedAt() ? CharacterColor::greyed(colour) : colour;
}

QString CharacterPainter::labelOf(const CustomGameObject& player, qint64 now, bool showName)
{
    const QString name = showName ? player.name() : QString();
    QString state;
    if (player.isStale() || player.disconnectedAt()) {
        // Whole seconds, rounded down: 4999 ms shows as 4. A report time ahead of now, or none at
        // all, shows as 0.
        const qint64 seconds =
            player.lastUpdate() ? std::max<qint64>(now - *player.lastUpdate(), 0) / 1000 : 0;
        state = player.disconnectedAt()
                    ? QCoreApplication::translate("CharacterPainter", "отключён, %1 с").arg(seconds)
                    : QCoreApplication::translate("CharacterPainter", "%1 с").arg(seconds);
    }
    if (state.isEmpty())
        return name;
    // Both arguments go in at once, so a name that contains "%2" is left as it is.
    return name.isEmpty() ? state : QStringLiteral("%1 (%2)").arg(name, state);
}

void CharacterPainter::paint(QPainter& painter, const Viewport& view,
                             const PlayersModel::PlayerMap& players, const Options& options)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Widened by the larger radius on every side, so a marker whose centre lies just off the edge
    // keeps its cross: a width of 800 at multiplier 1 accepts x from -11 to 811.
    const QRectF visible(QPointF(-ChosenMarkerRadius, -ChosenMarkerRadius),
                         QSizeF(view.width() / view.multiplier() + 2 * ChosenMarkerRadius,
                                view.height() / view.multiplier() + 2 * ChosenMarkerRadius));
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    painter.setFont(font);
    for (const auto& entry : players) {
        const CustomGameObject& player = *entry.second;
        const QPointF centre = view.worldToScreenF(
            QPointF(double(player.position().x()), double(player.position().y())));
        if (!visible.contains(centre))
            continue;
        const double radius = entry.first == options.chosen ? ChosenMarkerRadius : MarkerRadius;
        if (player.disconnectedAt()) {
            painter.setPen(QPen(CrossColour, 3));
            // Measured along each axis: radius 8 gives 6.4, so the tips lie about 9 pixels from
            // the centre, just past the marker's edge.
            const double arm = radius * 0.8;
            painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
            painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        }
        const QString label = labelOf(player, options.now, options.showNames);
        if (!label.isEmpty()) {
            // Set after the cross, which leaves its own pen behind.
            painter.setPen(colourOf(player));
            painter.drawText(centre + QPointF(radius + 4, -radius), label);
        }
    }
    painter.restore();
}
