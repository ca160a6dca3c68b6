#include "view/characterpainter.h"

#include "botlink/charactercolor.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The marker's dark centre, as the route points have it.
const QColor CentreColour = QColor::fromRgbF(0.20, 0.20, 0.40);
const QColor CrossColour(200, 30, 30);
// Trail alpha from the oldest to the newest position kept.
constexpr double OldestAlpha = 0.1;
constexpr double NewestAlpha = 0.8;

} // namespace

QColor CharacterPainter::colourOf(const CustomGameObject& player)
{
    const QColor colour = CharacterColor::of(player.objId());
    return player.isStale() || player.disconnectedAt() ? CharacterColor::greyed(colour) : colour;
}

QString CharacterPainter::labelOf(const CustomGameObject& player, qint64 now, bool showName)
{
    const QString name = showName ? player.name() : QString();
    QString state;
    if (player.isStale() || player.disconnectedAt()) {
        const qint64 seconds =
            player.lastUpdate() ? std::max<qint64>(now - *player.lastUpdate(), 0) / 1000 : 0;
        state = player.disconnectedAt()
                    ? QCoreApplication::translate("CharacterPainter", "отключён, %1 с").arg(seconds)
                    : QCoreApplication::translate("CharacterPainter", "%1 с").arg(seconds);
    }
    if (state.isEmpty())
        return name;
    return name.isEmpty() ? state : QStringLiteral("%1 (%2)").arg(name, state);
}

void CharacterPainter::paint(QPainter& painter, const Viewport& view,
                             const PlayersModel::PlayerMap& players, const Options& options)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visible(QPointF(-ChosenMarkerRadius, -ChosenMarkerRadius),
                         QSizeF(view.width() / view.multiplier() + 2 * ChosenMarkerRadius,
                                view.height() / view.multiplier() + 2 * ChosenMarkerRadius));
    const auto toScreen = [&view](const QVector3D& position) {
        return view.worldToScreenF(QPointF(double(position.x()), double(position.y())));
    };

    if (options.showTrails) {
        for (const auto& entry : players) {
            const CustomGameObject& player = *entry.second;
            const auto& trail = player.trail();
            if (trail.size() < 2)
                continue;
            QColor colour = colourOf(player);
            const double count = double(trail.size() - 1);
            for (size_t i = 1; i < trail.size(); ++i) {
                const double age = double(std::max<qint64>(options.now - trail[i].time, 0))
                                   / double(CustomGameObject::TrailMaxAgeMs);
                const double fresh = std::min(double(i) / count, 1.0 - std::min(age, 1.0));
                colour.setAlphaF(OldestAlpha + (NewestAlpha - OldestAlpha) * fresh);
                painter.setPen(QPen(colour, 1.5));
                painter.drawLine(toScreen(trail[i - 1].position), toScreen(trail[i].position));
            }
        }
    }

    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    painter.setFont(font);
    // The chosen character last, so that it lies on top.
    std::vector<const CustomGameObject*> order;
    order.reserve(players.size());
    for (const auto& entry : players) {
        if (entry.first != options.chosen)
            order.push_back(entry.second.get());
    }
    for (const auto& entry : players) {
        if (entry.first == options.chosen)
            order.push_back(entry.second.get());
    }
    for (const CustomGameObject* player : order) {
        const QPointF centre = toScreen(player->position());
        if (!visible.contains(centre))
            continue;
        const QColor colour = colourOf(*player);
        const bool chosen = player->objId() == options.chosen;
        const double radius = chosen ? ChosenMarkerRadius : MarkerRadius;
        painter.setPen(Qt::NoPen);
        if (chosen) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(centre, radius + 2, radius + 2);
        }
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
        painter.setBrush(CentreColour);
        painter.drawEllipse(centre, radius * 0.6, radius * 0.6);
        if (player->disconnectedAt()) {
            painter.setPen(QPen(CrossColour, 3));
            const double arm = radius * 0.8;
            painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
            painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        }
        const QString label = labelOf(*player, options.now, options.showNames);
        if (!label.isEmpty()) {
            painter.setPen(colour);
            painter.drawText(centre + QPointF(radius + 4, -radius), label);
        }
    }
    painter.restore();
}
