#pragma once

#include "botlink/playersmodel.h"
#include "world/viewport.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;

// Draws the reported characters over the map with a painter: each as a
// round marker in its own colour (larger, with a white ring, when it is the
// chosen one), its trail as a thin line in that colour fading with age, and
// a label with its name. A silent character is drawn grey with the time
// since its last report; a disconnected one is also crossed out. Knows no
// GL, so the same drawing shows on the map view and on an image.
class CharacterPainter
{
public:
    struct Options
    {
        std::optional<quint32> chosen;
        // Milliseconds on the world map's clock.
        qint64 now = 0;
        bool showNames = true;
        bool showTrails = true;
    };

    static constexpr int MarkerRadius = 8;
    static constexpr int ChosenMarkerRadius = 11;

    // Paints every character of players that lies within the view.
    static void paint(QPainter& painter, const Viewport& view,
                      const PlayersModel::PlayerMap& players, const Options& options);

    // The colour a character is drawn in now: its own, or greyed.
    static QColor colourOf(const CustomGameObject& player);
    // The label: the name (when shown), with the silence or the
    // disconnection after it; empty when there is nothing to say.
    static QString labelOf(const CustomGameObject& player, qint64 now, bool showName);
};
