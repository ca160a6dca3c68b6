/*
 * Graph changes are only noted by id as they arrive; sync() applies them to the grid of one-way
 * links, and draw() writes the triangles anew from that grid when it, the viewport or the
 * multiplier has changed. A full take goes from sync(), which marks it pending, through
 * startTake() after a frame has been drawn, to a worker thread that fills a separate grid. A later
 * sync() adopts that grid and then applies the ids gathered meanwhile. The worker touches only its
 * Taking and requestFrame(), so the grid in use needs no lock, but it must be joined before either
 * goes away.
 */
#include "view/onewayarrowlayer.h"

#include "database/gpsdatabase.h"
#include "parallel/idranges.h"
#include "parallel/threadsplit.h"
#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QOpenGLShaderProgram>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Floats per vertex: x, y, z, then red, green, blue.
constexpr int Stride = 6;
// Screen pixels; build() scales them to world units.
constexpr double ArrowSize = 12.0;

} // namespace

// Held through a pointer so that its address stays fixed while the worker writes to it. Until done
// is set, links belongs to the worker alone.
struct OneWayArrowLayer::Taking
{
    SegmentGrid<> links;
    std::atomic<bool> done{false};
    std::thread thread;
};

QColor OneWayArrowLayer::color()
{
    return QColor(255, 140, 0);
}

OneWayArrowLayer::OneWayArrowLayer(const WorldMap* map)
    : m_worldMap(map)
    , m_threadStart([](std::function<void()> work) { return std::thread(std::move(work)); })
    , m_batch(Stride, QOpenGLBuffer::DynamicDraw)
{}

OneWayArrowLayer::~OneWayArrowLayer()
{
    // The worker calls requestFrame() on this object, so it has to end before the members are
    // destroyed.
    dropTake();
}

void OneWayArrowLayer::applyGraphChange(const GraphChange& change)
{
    // The ids need not be kept here: the full take reads every link, and sync() clears those noted
    // earlier.
    if (change.isEverything()) {
        m_all = true;
        return;
    }
    m_changedLinks.insert(m_changedLinks.end(), change.linksAdded().begin(),
                          change.linksAdded().end());
    // Removed links go in the same list as added ones, since take() looks each id up and drops
    // those it no longer finds.
    m_changedLinks.insert(m_changedLinks.end(), change.linksRemoved().begin(),
                          change.linksRemoved().end());
    m_movedPoints.insert(m_movedPoints.end(), change.pointsMoved().begin(),
                         change.pointsMoved().end());
}

size_t OneWayArrowLayer::linkCount() const
{
    return m_links.size();
}

void OneWayArrowLayer::sync()
{
    const GpsDatabase* database = m_worldMap->database();
    if (database != m_database)
        m_all = true;
    // Comes before the check for a finished take, so that a grid of outdated links is never
    // adopted. This waits for the worker.
    if (m_all || !database)
        dropTake();
    // The acquire pairs with the worker's release store, making the filled grid visible here. With
    // m_taking cleared, the branches below go on to apply the waiting ids to the new grid in this
    // same call.
    if (m_taking && m_taking->done.load(std::memory_order_acquire))
        finishTake();
    if (m_all || !m_changedLinks.empty() || !m_movedPoints.empty())
        m_linksChanged = true;
    m_database = database;
    if (!database) {
        m_links.clear();
        m_takePending = false;
        m_all = false;
    } else if (m_all) {
        // Taken with the next frame, or after the first frame of this
        // database; changes meanwhile are in what is taken then.
        m_links.clear();
        m_takePending = true;
        m_firstFrameDrawn = false;
    } else if (m_takePending) {
        // The take reads the links as they are then.
    } else if (m_taking) {
        // Changes since the take wait for its grid.
        return;
    } else {
        for (qint64 id : m_changedLinks)
            take(*database, id);
        // Links store their ends' coordinates in the grid, so a moved point means taking each of
        // its links again.
        for (qint64 id : m_movedPoints) {
            const auto it = database->points().find(id);
            if (it == database->points().end())
                continue;
            for (const GpsLink* link : it->second->links())
                take(*database, link->id());
        }
    }
    m_all = false;
    m_changedLinks.clear();
    m_movedPoints.clear();
}

void OneWayArrowLayer::startTake(const GpsDatabase& database)
{
    // One walk over the store's links, split by id ranges over a few
    // threads, gathers the one-way ones, their classes and the extent of
    // their middles, for the grid's cell sizes; the grid is filled from
    // that copy, never from the store.
    struct Taken
    {
        qint64 id;
        float x1, y1, x2, y2;
    };
    struct Part
    {
        std::vector<Taken> taken;
        SegmentGrid<>::Counts counts{};
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };
    const LinkMap& links = database.links();
    // The bounds are one more than the parts: part i walks from bounds[i] up to, but not
    // including, bounds[i + 1]. Each part writes only its own Part, so the walk needs no lock.
    const int parts = ThreadSplit::partsFor(links.size(), 0, ThreadSplit::MinItemsPerWalk);
    const std::vector<LinkMap::const_iterator> bounds = idRangeBounds(links, parts);
    std::vector<Part> found(bounds.empty() ? 0 : bounds.size() - 1);
    ThreadSplit::run(int(found.size()), [&](int part) {
        Part& p = found[size_t(part)];
        for (auto entry = bounds[size_t(part)]; entry != bounds[size_t(part) + 1]; ++entry) {
            const GpsLink& link = *entry->second;
            if (!link.isOneWay())
                continue;
            const QVector3D a = link.start()->position();
            const QVector3D b = link.end()->position();
            ++p.counts[size_t(
                SegmentGrid<>::lengthClass(SegmentGrid<>::lengthOf(a.x(), a.y(), b.x(), b.y())))];
            const double x = (double(a.x()) + b.x()) / 2;
            const double y = (double(a.y()) + b.y()) / 2;
            // The first link sets the extent outright; the zeros it starts with would otherwise
            // stretch it to the world's origin.
            const bool first = p.taken.empty();
            p.left = first ? x : std::min(p.left, x);
            p.right = first ? x : std::max(p.right, x);
            p.top = first ? y : std::min(p.top, y);
            p.bottom = first ? y : std::max(p.bottom, y);
            p.taken.push_back({entry->first, a.x(), a.y(), b.x(), b.y()});
        }
    });
    Part all;
    bool any = false;
    for (const Part& p : found) {
        for (size_t c = 0; c < all.counts.size(); ++c)
            all.counts[c] += p.counts[c];
        // A part without one-way links still has a zero extent, which must not be merged.
        if (p.taken.empty())
            continue;
        all.left = any ? std::min(all.left, p.left) : p.left;
        all.right = any ? std::max(all.right, p.right) : p.right;
        all.top = any ? std::min(all.top, p.top) : p.top;
        all.bottom = any ? std::max(all.bottom, p.bottom) : p.bottom;
        any = true;
    }
    // Assigning over a Taking whose thread is still joinable would end the program, so any earlier
    // one is joined first.
    dropTake();
    m_taking = std::make_unique<Taking>();
    Taking* taking = m_taking.get();
    // The worker owns the gathered copies, so the database may change or close while it runs.
    taking->thread = m_threadStart([this, taking, all = std::move(all), found = std::move(found)] {
        taking->links.reset(
            all.counts, SegmentGrid<>::Grid::around(
                            QRectF(QPointF(all.left, all.top), QPointF(all.right, all.bottom)), 0));
        for (const Part& p : found) {
            for (const Taken& link : p.taken)
                taking->links.add(link.id, link.x1, link.y1, link.x2, link.y2, {});
        }
        // Set before the frame is asked for, so that the frame's sync() finds the grid ready.
        taking->done.store(true, std::memory_order_release);
        requestFrame();
    });
}

void OneWayArrowLayer::finishTake()
{
    // The grid is complete, but the worker may still be inside requestFrame().
    m_taking->thread.join();
    m_links = std::move(m_taking->links);
    m_taking.reset();
    m_linksChanged = true;
}

void OneWayArrowLayer::dropTake()
{
    if (!m_taking)
        return;
    m_taking->thread.join();
    m_taking.reset();
}

// The link as the database holds it now: kept while it is one-way.
void OneWayArrowLayer::take(const GpsDatabase& database, qint64 id)
{
    const auto it = database.links().find(id);
    if (it == database.links().end() || !it->second->isOneWay()) {
        m_links.remove(id);
        return;
    }
    const GpsLink& link = *it->second;
    m_links.insert(id, link.start()->position().x(), link.start()->position().y(),
                   link.end()->position().x(), link.end()->position().y(), {});
}

void OneWayArrowLayer::workAfterFrame()
{
    if (m_takePending && m_database)
        startTake(*m_database);
    m_takePending = false;
}

void OneWayArrowLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Lines)
        return;
    // The first frame returns without arrowheads. If workAfterFrame() has not run by the next one,
    // the take starts here, and the grid stays empty until a sync() adopts the result.
    if (m_takePending) {
        if (!m_firstFrameDrawn) {
            m_firstFrameDrawn = true;
            return;
        }
        workAfterFrame();
    }
    if (m_linksChanged || frame.viewport != m_builtViewport
        || frame.multiplier != m_builtMultiplier)
        build(frame);
    if (m_batch.isEmpty())
        return;
    QOpenGLFunctions& gl = *frame.gl;
    gl.glDisable(GL_BLEND);
    frame.lineProgram->bind();
    frame.lineProgram->setUniformValue("matrix", frame.projection);
    m_batch.draw(gl, GL_TRIANGLES);
    frame.lineProgram->release();
    gl.glEnable(GL_BLEND);
}

template <typename F>
void OneWayArrowLayer::forEachMarked(const QRectF& shown, double multiplier, F&& f) const
{
    // At a multiplier of 2 the least length is 96 world units, 9216 squared: a link running 60 by
    // 80 has 10000 and is marked. At 3 the limit is 144, and it is not. Comparing squares leaves
    // the root to marked links.
    const double minLength = ArrowPixels * multiplier;
    const double minSquared = minLength * minLength;
    m_links.forEachWithMiddleIn(shown, minLength, [&](const SegmentGrid<>::Entry& entry) {
        const SegmentGrid<>::Segment& link = entry.value;
        const double dx = double(link.x2) - link.x1;
        const double dy = double(link.y2) - link.y1;
        const double squared = dx * dx + dy * dy;
        const QPointF middle((double(link.x1) + link.x2) / 2, (double(link.y1) + link.y2) / 2);
        if (squared >= minSquared && shown.contains(middle))
            f(entry.id, middle, dx, dy, std::sqrt(squared));
    });
}

std::vector<qint64> OneWayArrowLayer::markedLinks(const QRectF& shown, double multiplier) const
{
    std::vector<qint64> ids;
    forEachMarked(shown, multiplier,
                  [&](qint64 id, const QPointF&, double, double, double) { ids.push_back(id); });
    return ids;
}

// The arrowheads of the links in view, in world units: each ArrowSize
// pixels long and wide, its middle at the link's middle.
void OneWayArrowLayer::build(const MapFrame& frame)
{
    m_linksChanged = false;
    m_builtViewport = frame.viewport;
    m_builtMultiplier = frame.multiplier;
    const Viewport& view = frame.view;
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    // With a multiplier of 2, half is 12: a link running along +x with its middle at (100, 50)
    // gets its tip at (112, 50) and its base corners at (88, 62) and (88, 38).
    const double half = ArrowSize / 2 * frame.multiplier;
    const QColor c = color();
    const float r = float(c.redF());
    const float g = float(c.greenF());
    const float b = float(c.blueF());
    std::vector<float> data;
    forEachMarked(
        shown, frame.multiplier,
        [&](qint64, const QPointF& middle, double dx, double dy, double length) {
            const double mx = middle.x();
            const double my = middle.y();
            const double ux = dx / length;
            const double uy = dy / length;
            // Tip ahead of the middle, the base behind it, across the link.
            const double corners[3][2] = {{mx + ux * half, my + uy * half},
                                          {mx - ux * half - uy * half, my - uy * half + ux * half},
                                          {mx - ux * half + uy * half, my - uy * half - ux * half}};
            for (const auto& corner : corners)
                data.insert(data.end(), {float(corner[0]), float(corner[1]), 0.0f, r, g, b});
        });
    const int vertices = int(data.size() / Stride);
    // The buffer is rewritten in place while the vertices fit; otherwise it is uploaded with
    // double the count as room, so that small growth while panning needs no new one.
    if (vertices <= m_batch.capacity() && m_batch.isCreated()) {
        m_batch.setVertexCount(0);
        m_batch.update(0, data.data(), vertices);
    } else {
        m_batch.upload(data.data(), vertices, vertices * 2);
    }
}

void OneWayArrowLayer::releaseGL()
{
    m_batch.release();
    // The grid holds no GL data and stays; only the batch has to be built again by the next draw.
    m_linksChanged = true;
}
