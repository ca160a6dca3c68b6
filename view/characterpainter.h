#pragma once

#include "botlink/playersmodel.h"
#include "world/viewport.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;

// What the map shows of the characters with a painter, over their GL
// markers: a label beside each marker in the character's colour, with the
// time since its last report while it is silent, and a cross over the
// marker of a character whose connection closed. Knows no GL.
class CharacterPainter
{
public:
    struct Options
    {
        std::optional<quint32> chosen;
        // Milliseconds on the world map's clock.
        qint64 now = 0;
        bool showNames = true;
    };

    // Radii of the markers on screen, in pixels.
    static constexpr int MarkerRadius = 8;
    static constexpr int ChosenMarkerRadius = 11;

    // Paints the labels and crosses of the characters within the view.
    static void paint(QPainter& painter, const Viewport& view,
                      const PlayersModel::PlayerMap& players, const Options& options);

    // The colour a character is drawn in now: its own, or greyed.
    static QColor colourOf(const CustomGameObject& player);
    // The label: the name (when shown), with the silence or the
    // disconnection after it; empty when there is nothing to say.
    static QString labelOf(const CustomGameObject& player, qint64 now, bool showName);
};
