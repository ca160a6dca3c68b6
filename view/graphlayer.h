#pragma once

#include "database/gpsdatabase.h"
#include "view/cellslots.h"
#include "view/glbatch.h"
#include "view/maplayer.h"
#include "view/uninitializedallocator.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The route graph on the map: every unselected point as a marker and every
// link as a coloured line (one-way links orange to blue, two-way links pale
// yellow). Points and links each have a slot in their batch, grouped by grid
// cell (CellSlots), so that a frame draws only the cells in view and a
// change rewrites only the slots it touches: a moved point its own vertex
// and those of its links. Freed slots are hidden (placed beyond the far
// plane) until reused; now and then the slots are laid out afresh.
//
// In a crowded view (see isCrowded) the layer draws a thinned copy instead:
// one small dot per occupied square of about a dot's size on screen and one
// plain line per pair of such squares that links join. The copy covers the
// view and a margin of one view all round, and is built again only when the
// view leaves that area, the zoom changes the square size or the graph
// changes.
//
// A newly opened large graph can be taken in two steps (rebuildFor): the
// first frame draws from a small layout of the items around the view while
// the full layout is made on a thread of its own from a copy of the store,
// so the thread never reads the store. Whatever needs the full layout before
// it is ready (a change, a view beyond the small layout's area or a crowded
// one) waits for it first, so what is drawn never depends on the timing.
class GraphLayer : public MapLayer
{
public:
    // Floats per vertex of the two batches.
    static constexpr int PointStride = 4;
    static constexpr int LineStride = 6;

    GraphLayer();
    ~GraphLayer() override;

    GraphLayer(const GraphLayer&) = delete;
    GraphLayer& operator=(const GraphLayer&) = delete;

    // Takes the whole graph anew: a new layout, one upload per batch.
    void rebuild(const PointMap& points, const LinkMap& links);
    // Takes the whole graph anew for a first frame of viewport: one walk
    // over the store copies every item's vertices, only the items that may
    // show within one view's size around viewport are laid out at once, and
    // the full layout is made from the copy on a thread of its own. A graph
    // of fewer than ThreadSplit::MinItemsPerPart points is laid out at once
    // (as rebuild() does).
    void rebuildFor(const PointMap& points, const LinkMap& links, const QRect& viewport);
    // A full layout is still being made; meanwhile the layer holds the small
    // one, and every change waits for the full one first.
    bool isLayoutPending() const { return m_pending != nullptr; }
    // Whether a frame of viewport, at multiplier world units per pixel on a
    // view of size pixels, draws from the layout at hand exactly what the
    // full layout draws: always, unless a layout is pending and the view
    // reaches beyond the small layout's area or is crowded.
    bool covers(const QRect& viewport, double multiplier, const QSize& size) const;
    // Waits for a pending full layout and puts it in place; the next sync()
    // uploads it. Never inside draw(): the batches hold the small layout
    // until then.
    void finishLayout();
    // Called on the layout's thread once a full layout is ready to be put
    // in place (by the next sync()).
    void setLayoutReady(std::function<void()> ready) { m_layoutReady = std::move(ready); }
    // While held, the full layout of a later rebuildFor() waits on its
    // thread before it starts, until released here or until something needs
    // it (finishLayout): the frames drawn before it can be looked at.
    void setLayoutHeld(bool held);
    // The threads a rebuild may use at most (0, the default: as many as
    // the machine and the graph's size make worth it). The buffers come
    // out the same for any number.
    void setThreadCount(int threads) { m_threads = threads; }
    void clear();
    // A new point, or a point with a new position: its vertex and those of
    // its links are written.
    void setPoint(const GpsPoint& point);
    // Points, by id in ascending order, that joined (hidden) or left the
    // selection: a selected point is left to the selection layer. Only the
    // depth of their vertices changes, and each is found without a full
    // search. Unknown ids are skipped.
    void setPointsHidden(const std::vector<qint64>& ascendingIds, bool hidden);
    void removePoint(qint64 id);
    // A new link, or one whose ends or direction changed.
    void setLink(const GpsLink& link);
    void removeLink(qint64 id);
    // Lays the slots out afresh at the next sync (as the layer does by
    // itself once enough slots are wasted).
    void compact();

    // The graph's points and links, also while a layout is pending.
    int pointCount() const;
    int linkCount() const;
    // Whether the points in viewport would lie closer together on a view of
    // size pixels than a marker's size, on average.
    bool isCrowded(const QRect& viewport, const QSize& size) const;

    // The thinned copy a crowded view of viewport at multiplier draws: its
    // dots (a vertex of PointStride floats each) and lines (two vertices of
    // LineStride floats each), the area they cover and their square size.
    struct ThinnedCopy
    {
        std::vector<float> dots;
        std::vector<float> lines;
        QRect area;
        int squareSize = 0;
    };
    ThinnedCopy thinnedCopy(const QRect& viewport, double multiplier) const;

    // The vertices of every slot as the batches receive them.
    using VertexData = std::vector<float, UninitializedAllocator<float>>;
    const VertexData& pointSlotData() const { return m_pointData; }
    const VertexData& linkSlotData() const { return m_linkData; }

    const GlBatch& pointBatch() const { return m_pointBatch; }
    const GlBatch& linkBatch() const { return m_linkBatch; }

    // The vertices of one point and of one link, as the batches hold them.
    static void pointVertex(const GpsPoint& point, float* out);
    static void linkVertices(const GpsLink& link, float* out);

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    struct GraphCopy;
    struct PendingLayout;

    qint64 cellOfPosition(float x, float y) const;
    qint64 cellOfLink(const GpsLink& link) const;
    qint64 cellOfLink(float startX, float startY, float endX, float endY) const;
    void writePoint(int slot, const GpsPoint& point);
    void writeLink(int slot, const GpsLink& link);
    void hidePoint(int slot);
    void hideLink(int slot);
    void relayout();
    // The walks over the store into the room allocated in copy, split over
    // parts threads; with an area, the items that may show in it are marked
    // too. The points'
    // walk sets the cell size and returns their extent; the links' walk
    // leaves their cells to layOutLinks.
    QRect copyPoints(const PointMap& points, int parts, const QRect* area, GraphCopy* copy);
    void copyLinks(const LinkMap& links, int parts, const QRect* area, GraphCopy* copy) const;
    // Lays out the copied points or links into table and data and frees
    // their copy.
    void layOutPoints(GraphCopy* copy, int parts, CellSlots* table, VertexData* data) const;
    void layOutLinks(GraphCopy* copy, int parts, CellSlots* table, VertexData* data) const;
    // Lays out the copy's items listed for its area into the layer.
    void layOutArea(const GraphCopy& copy);
    // Stops a pending layout without putting it in place.
    void dropPendingLayout();
    void resetChanges();
    // The room a batch is given for slotCount slots.
    static int batchCapacity(int slotCount, int verticesPerSlot);
    static void reserveBatch(GlBatch& batch, int slotCount, int verticesPerSlot);
    // Lays out table for items (id, cell) and writes vertices (item i's at
    // i * floatsPerSlot) into data at their slots.
    static void fillSlots(CellSlots& table, VertexData& data,
                          const std::vector<std::pair<qint64, qint64>>& items,
                          const VertexData& vertices, int floatsPerSlot, int verticesPerSlot,
                          int parts);
    // The cell range that rect covers, widened by margin cells.
    void cellRange(const QRect& rect, int margin, int* c0, int* r0, int* c1, int* r1) const;
    static void syncBatch(GlBatch& batch, const VertexData& data, int floatsPerSlot,
                          std::vector<int>& dirty, bool whole);

    int m_cellSize;
    int m_threads = 0;
    CellSlots m_points;
    CellSlots m_links;
    VertexData m_pointData;
    VertexData m_linkData;
    std::vector<int> m_dirtyPoints;
    std::vector<int> m_dirtyLinks;
    bool m_uploadAll = true;
    bool m_relayout = false;
    GlBatch m_pointBatch;
    GlBatch m_linkBatch;
    mutable std::vector<CellSlots::Range> m_ranges;
    std::unique_ptr<PendingLayout> m_pending;
    std::function<void()> m_layoutReady;
    bool m_holdLayout = false;

    // Bumped by every change of the graph.
    quint64 m_version = 0;
    struct Thinned
    {
        int squareSize = 0;
        QRect area;
        quint64 version = 0;
        bool valid = false;
    };
    void ensureThinned(const QRect& viewport, double multiplier);
    Thinned m_thinned;
    GlBatch m_thinnedPoints;
    GlBatch m_thinnedLinks;
};
