#pragma once

#include "database/graphchange.h"
#include "spatial/segmentgrid.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QColor>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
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
// every one-way link of the graph. A database's one-way links are taken
// right after its first frame: read from the store in one walk split over
// a few threads, then put into a new grid on a thread of its own, which
// asks for a frame when it is done; changes meanwhile wait for that grid.
class OneWayArrowLayer : public MapLayer
{
public:
    static constexpr double ArrowPixels = 48.0;
    static QColor color();

    // map is not owned and must outlive the layer.
    explicit OneWayArrowLayer(const WorldMap* map);
    ~OneWayArrowLayer() override;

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
    // Whether the links taken are still being put into their grid; the
    // grid takes their place in the next sync() after.
    bool isTaking() const { return m_taking != nullptr; }
    // Starts the thread that fills a take's grid with work; by default a
    // plain thread. Tests hold the work back with a start of their own.
    using ThreadStart = std::function<std::thread(std::function<void()> work)>;
    void setThreadStart(ThreadStart start) { m_threadStart = std::move(start); }

private:
    struct Taking;

    // Reads the one-way links and starts filling their grid.
    void startTake(const GpsDatabase& database);
    void finishTake();
    // Waits for a grid being filled and leaves it unused.
    void dropTake();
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
    std::unique_ptr<Taking> m_taking;
    ThreadStart m_threadStart;
    std::vector<qint64> m_changedLinks;
    std::vector<qint64> m_movedPoints;
    SegmentGrid<> m_links;
    // What the batch was built for: the links changed since, or the view.
    bool m_linksChanged = true;
    QRect m_builtViewport;
    double m_builtMultiplier = 0;
    GlBatch m_batch;
};
