#pragma once

#include "botlink/playersmodel.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QVector>

#include <optional>

class WorldMap;

// The characters reported by bot scripts: a marker in each character's own
// colour (greyed while it is silent or disconnected, larger for the chosen
// one), its trail as a thin line in that colour fading with age under the
// markers, and its label, crossed out when its connection closed. A report
// uploads only this layer.
class CharacterLayer : public MapLayer
{
public:
    // Floats per vertex of the markers and of the trails.
    static constexpr int MarkerStride = 4;
    static constexpr int TrailStride = 7;
    // The selected value of a character's marker vertex: MarkerCodeBase plus
    // its hue in degrees, plus 360 when greyed. The point shader draws the
    // ring in that colour.
    static constexpr float MarkerCodeBase = 16.0f;

    // map is not owned and must outlive the layer; its players model and
    // monotonic clock give the characters and their ages.
    explicit CharacterLayer(const WorldMap* map);

    // x, y, 0 and the colour code per vertex, every character in the
    // model's order but the chosen one, which comes last.
    static QVector<float> vertices(const PlayersModel::PlayerMap& players,
                                   std::optional<quint32> chosen);
    // x, y, 0, r, g, b, a for both ends of every step of every trail; the
    // older the step, the fainter (now in milliseconds of the world map's
    // clock).
    static QVector<float> trailVertices(const PlayersModel::PlayerMap& players, qint64 now);

    // The characters changed: the next sync builds the markers anew.
    void invalidate() { m_dirty = true; }
    void setShowTrails(bool showTrails) { m_showTrails = showTrails; }
    bool showTrails() const { return m_showTrails; }
    // Whether there are characters, so that the label pass runs for them.
    bool hasCharacters() const;

    const GlBatch& batch() const { return m_batch; }
    const GlBatch& trailBatch() const { return m_trailBatch; }

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    const WorldMap* m_worldMap;
    bool m_dirty = true;
    bool m_showTrails = true;
    // Whether the last marker is the chosen character's.
    bool m_chosenLast = false;
    GlBatch m_batch;
    GlBatch m_trailBatch;
};
