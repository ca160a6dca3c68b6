#pragma once

#include "database/graphchange.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QColor>
#include <QRect>

#include <unordered_map>
#include <vector>

class GpsDatabase;
class WorldMap;

// Arrowheads on one-way links, at the middle of each one drawn at least
// ArrowPixels long, pointing the way the link runs, over the links' colour
// gradient: triangles drawn in the line pass from one batch, written again
// only when the part of the world in view or the one-way links change, so
// that a frame of an unchanged view draws it as it is. Keeps the one-way
// links' ends, following the graph's changes by id (a change of everything
// takes them all anew).
class OneWayArrowLayer : public MapLayer
{
public:
    static constexpr double ArrowPixels = 48.0;
    static QColor color();

    // map is not owned and must outlive the layer.
    explicit OneWayArrowLayer(const WorldMap* map);

    void applyGraphChange(const GraphChange& change);
    // The one-way links held, for tests.
    size_t linkCount() const { return m_links.size(); }

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    struct Link
    {
        qint64 id;
        float x1, y1, x2, y2;
    };
    void takeAll(const GpsDatabase& database);
    void take(const GpsDatabase& database, qint64 id);
    void drop(qint64 id);
    void build(const MapFrame& frame);

    const WorldMap* m_worldMap;
    const GpsDatabase* m_database = nullptr;
    bool m_all = true;
    std::vector<qint64> m_changedLinks;
    std::vector<qint64> m_movedPoints;
    std::vector<Link> m_links;
    std::unordered_map<qint64, size_t> m_index;
    // What the batch was built for: the links changed since, or the view.
    bool m_linksChanged = true;
    QRect m_builtViewport;
    double m_builtMultiplier = 0;
    GlBatch m_batch;
};
