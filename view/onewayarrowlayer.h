#pragma once

#include "database/graphchange.h"
#include "spatial/segmentgrid.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QColor>
#include <QRect>
#include <QRectF>

#include <vector>

class GpsDatabase;
class WorldMap;

// Arrowheads on one-way links, at the middle of each one drawn at least
// ArrowPixels long, pointing the way the link runs, over the links' colour
// gradient: triangles drawn in the line pass from one batch, written again
// only when the part of the world in view or the one-way links change, so
// that a frame of an unchanged view draws it as it is. Keeps the one-way
// links' ends in a segment grid, following the graph's changes by id (a
// change of everything takes them all anew), so that writing the batch
// visits only the links in view that can be long enough on screen, not
// every one-way link of the graph.
class OneWayArrowLayer : public MapLayer
{
public:
    static constexpr double ArrowPixels = 48.0;
    static QColor color();

    // map is not owned and must outlive the layer.
    explicit OneWayArrowLayer(const WorldMap* map);

    void applyGraphChange(const GraphChange& change);
    // The one-way links held, and the ids of those that carry an arrowhead
    // in a view of that part of the world (world units) at that multiplier,
    // in the batch's order; for tests.
    size_t linkCount() const;
    std::vector<qint64> markedLinks(const QRectF& shown, double multiplier) const;

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;
    // The first frame of a database is drawn without the arrowheads; their
    // links are taken right after it.
    bool hasWorkAfterFrame() const override { return m_takePending && m_firstFrameDrawn; }
    void workAfterFrame() override;

private:
    void takeAll(const GpsDatabase& database);
    void take(const GpsDatabase& database, qint64 id);
    // Calls f(id, middle, dx, dy, length) for every link marked in the view,
    // dx and dy its run from start to end.
    template <typename F>
    void forEachMarked(const QRectF& shown, double multiplier, F&& f) const;
    void build(const MapFrame& frame);

    const WorldMap* m_worldMap;
    const GpsDatabase* m_database = nullptr;
    bool m_all = true;
    // Every one-way link is to be taken anew, and whether a frame has been
    // drawn without them since.
    bool m_takePending = false;
    bool m_firstFrameDrawn = false;
    std::vector<qint64> m_changedLinks;
    std::vector<qint64> m_movedPoints;
    SegmentGrid<> m_links;
    // What the batch was built for: the links changed since, or the view.
    bool m_linksChanged = true;
    QRect m_builtViewport;
    double m_builtMultiplier = 0;
    GlBatch m_batch;
};
