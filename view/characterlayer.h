#pragma once

#include "botlink/playersmodel.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QVector>

class WorldMap;

// The characters reported by bot scripts: a green-ringed marker for every
// character reported at most a second ago, and its name in yellow while the
// last report is less than a second old. A report uploads only this layer.
class CharacterLayer : public MapLayer
{
public:
    // map is not owned and must outlive the layer; its players model and
    // monotonic clock give the characters and their ages.
    explicit CharacterLayer(const WorldMap* map);

    // x, y, 0 and 3 per vertex: every character reported at most a second
    // before now (milliseconds of the world map's clock), in the model's
    // order.
    static QVector<float> vertices(const PlayersModel::PlayerMap& players, qint64 now);

    // The characters changed: the next sync builds the markers anew.
    void invalidate() { m_dirty = true; }

    const GlBatch& batch() const { return m_batch; }

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    const WorldMap* m_worldMap;
    bool m_dirty = true;
    GlBatch m_batch;
};
