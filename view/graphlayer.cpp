#include "view/graphlayer.h"

#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "parallel/idranges.h"
#include "parallel/threadsplit.h"
#include "spatial/cellkey.h"
#include "spatial/spatialgrid.h"
#include "view/mapframe.h"
#include "view/thinnedsquares.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtAlgorithms>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

constexpr float MarkerSize = 16.0f;
constexpr float DotSize = 5.0f;
// Beyond the far plane of the projection: a vertex there is never drawn.
constexpr float HiddenZ = 2.0f;
constexpr int VerticesPerLink = 2;

struct Rgb
{
    float r, g, b;
};
constexpr Rgb OneWayStart{1.0f, 0.5f, 0.0f};
constexpr Rgb OneWayEnd{0.01f, 0.2f, 0.6f};
constexpr Rgb TwoWay{0.9f, 0.9f, 0.5f};

// The thinned copy's squares are the smallest power of two of world units
// that a dot covers at multiplier, as a shift.
int thinnedSquareShift(double multiplier)
{
    int shift = 0;
    while ((1 << shift) < DotSize * multiplier && shift < 24) {
        ++shift;
    }
    return shift;
}

constexpr int PointFloats = GraphLayer::PointStride;
constexpr int LinkFloats = GraphLayer::LineStride * VerticesPerLink;

int clampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

// A run of a map's entries and the index of its first entry.
template <typename Map>
struct MapPart
{
    typename Map::const_iterator first;
    typename Map::const_iterator last;
    std::size_t offset;
};

// Splits map into up to parts runs that cover about equal spans of ids (and
// so about equal counts for ids given in sequence), counted on the parts'
// threads.
template <typename Map>
std::vector<MapPart<Map>> splitMap(const Map& map, int parts)
{
    std::vector<MapPart<Map>> result;
    const std::vector<typename Map::const_iterator> bounds = idRangeBounds(map, parts);
    if (bounds.empty()) {
        return result;
    }
    const auto low = static_cast<quint64>(map.begin()->first);
    const quint64 width = static_cast<quint64>(map.rbegin()->first) - low;
    std::vector<std::size_t> sizes(static_cast<std::size_t>(parts));
    if (width == map.size() - 1) {
        // Consecutive ids: a run's size is the span of its ids.
        for (std::size_t part = 0; part < sizes.size(); ++part) {
            const quint64 first = static_cast<quint64>(bounds[part]->first);
            const quint64 end = bounds[part + 1] == map.end()
                                    ? low + width + 1
                                    : static_cast<quint64>(bounds[part + 1]->first);
            sizes[part] = static_cast<std::size_t>(end - first);
        }
    } else {
        ThreadSplit::run(parts, [&](int part) {
            sizes[std::size_t(part)] = static_cast<std::size_t>(
                std::distance(bounds[std::size_t(part)], bounds[std::size_t(part) + 1]));
        });
    }
    std::size_t offset = 0;
    for (std::size_t part = 0; part < sizes.size(); ++part) {
        result.push_back(MapPart<Map>{bounds[part], bounds[part + 1], offset});
        offset += sizes[part];
    }
    return result;
}

// Gives every item the cell that cellOf finds from its vertices (floats of
// them per item), the items split over up to parts threads.
template <typename CellOf>
void assignCells(std::vector<std::pair<qint64, qint64>>* items,
                 const GraphLayer::VertexData& vertices, int floats, int parts,
                 const CellOf& cellOf)
{
    ThreadSplit::run(parts, [&](int part) {
        const std::size_t end = ThreadSplit::partBegin(items->size(), parts, part + 1);
        for (std::size_t i = ThreadSplit::partBegin(items->size(), parts, part); i < end; ++i) {
            (*items)[i].second = cellOf(&vertices[i * std::size_t(floats)]);
        }
    });
}

} // namespace

GraphLayer::GraphLayer()
    : m_cellSize(SpatialGrid<int>::DefaultCellSize)
    , m_pointBatch(PointStride, QOpenGLBuffer::StaticDraw)
    , m_linkBatch(LineStride, QOpenGLBuffer::DynamicDraw)
    , m_thinnedPoints(PointStride, QOpenGLBuffer::StaticDraw)
    , m_thinnedLinks(LineStride, QOpenGLBuffer::StaticDraw)
{}

void GraphLayer::pointVertex(const GpsPoint& point, float* out)
{
    out[0] = point.position().x();
    out[1] = point.position().y();
    // A selected point is drawn by the selection layer alone: a marker under
    // its marker would darken the smoothed edge.
    out[2] = point.isSelected() ? HiddenZ : 0.0f;
    out[3] = 0.0f;
}

void GraphLayer::linkVertices(const GpsLink& link, float* out)
{
    const bool oneWay = link.isOneWay();
    const auto put = [&out](const QVector3D& position, const Rgb& color) {
        *out++ = position.x();
        *out++ = position.y();
        *out++ = 0.0f;
        *out++ = color.r;
        *out++ = color.g;
        *out++ = color.b;
    };
    put(link.start()->position(), oneWay ? OneWayStart : TwoWay);
    put(link.end()->position(), oneWay ? OneWayEnd : TwoWay);
}

// The store's points and links copied into plain arrays, in id order: their
// vertices and (id, cell); the cells are filled in when they are laid out.
struct GraphLayer::GraphCopy
{
    VertexData pointVertices;
    std::vector<std::pair<qint64, qint64>> pointItems;
    VertexData linkVertices;
    std::vector<std::pair<qint64, qint64>> linkItems;
    // With an area asked for: 1 for every item that may show in it.
    std::vector<unsigned char> pointInArea;
    std::vector<unsigned char> linkInArea;

    // Room for the copy, taken before the walks, so that the walking
    // threads only fill it and leave nothing behind in heaps of their own.
    void allocatePoints(std::size_t count, bool area)
    {
        pointVertices = VertexData(count * PointFloats);
        pointItems.resize(count);
        pointInArea.assign(area ? count : 0, 0);
    }
    void allocateLinks(std::size_t count, bool area)
    {
        linkVertices = VertexData(count * LinkFloats);
        linkItems.resize(count);
        linkInArea.assign(area ? count : 0, 0);
    }
};

// A full layout made on a thread of its own from a copy of the store.
struct GraphLayer::PendingLayout
{
    GraphCopy copy;
    int pointParts = 1;
    int linkParts = 1;
    CellSlots points;
    CellSlots links;
    VertexData pointData;
    VertexData linkData;
    // Every item that may show in it is in the small layout.
    QRect area;
    int pointCount = 0;
    int linkCount = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ready{false};

    // Lets the thread go on if a test holds it; with stop, it stops at the
    // next step instead of finishing.
    void release(bool stop)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
            if (stop) {
                cancelled = true;
            }
        }
        wake.notify_all();
    }
};

GraphLayer::~GraphLayer()
{
    dropPendingLayout();
}

void GraphLayer::rebuild(const PointMap& points, const LinkMap& links)
{
    clear();
    // Each map is walked once, into plain arrays; sorting by cell and
    // filling the slots work on those. Every step is split over a few
    // threads, each writing only its own share of the arrays.
    const int pointParts = ThreadSplit::partsFor(points.size(), m_threads);
    GraphCopy copy;
    copy.allocatePoints(points.size(), false);
    const QRect extent = copyPoints(points, pointParts, nullptr, &copy);
    const auto fill = [&] {
        layOutPoints(&copy, pointParts, &m_points, &m_pointData);
        const int linkParts = ThreadSplit::partsFor(links.size(), m_threads);
        copy.allocateLinks(links.size(), false);
        copyLinks(links, linkParts, nullptr, &copy);
        layOutLinks(&copy, linkParts, &m_links, &m_linkData);
    };
    // The driver's storage of a large batch takes long to allocate: with a
    // context current it is allocated here, for as many slots as the layout
    // may need at most, while other threads fill the slots; the upload then
    // only copies.
    if (pointParts > 1 && QOpenGLContext::currentContext()) {
        // A cell's spare room is at most a quarter of its items and one
        // slot, and the cells with items lie in the points' extent.
        const double span = (double(CellKey::cellOf(extent.right(), m_cellSize))
                             - CellKey::cellOf(extent.left(), m_cellSize) + 1.0)
                            * (double(CellKey::cellOf(extent.bottom(), m_cellSize))
                               - CellKey::cellOf(extent.top(), m_cellSize) + 1.0);
        const auto mostSlots = [span](std::size_t items) {
            const double most = double(items) * 1.25 + std::min(double(items), span) + 1.0;
            return static_cast<int>(std::min(most, double(std::numeric_limits<int>::max() / 16)));
        };
        std::thread filling(fill);
        reserveBatch(m_pointBatch, mostSlots(points.size()), 1);
        reserveBatch(m_linkBatch, mostSlots(links.size()), VerticesPerLink);
        filling.join();
    } else {
        fill();
    }
    if (pointParts > 1) {
        // The temporaries freed on the other threads went back into heaps
        // of their own, which stay mapped unless handed back.
        malloc_trim(0);
    }
    resetChanges();
}

void GraphLayer::rebuildFor(const PointMap& points, const LinkMap& links, const QRect& viewport)
{
    if (points.size() < ThreadSplit::MinItemsPerPart) {
        rebuild(points, links);
        return;
    }
    clear();
    // The small layout covers the view and one view's size all round, so
    // that the first pans need nothing more.
    const qint64 width = viewport.width();
    const qint64 height = viewport.height();
    const QRect area(
        QPoint(clampToInt(viewport.left() - width), clampToInt(viewport.top() - height)),
        QPoint(clampToInt(viewport.right() + width), clampToInt(viewport.bottom() + height)));
    auto pending = std::make_unique<PendingLayout>();
    pending->pointParts = ThreadSplit::partsFor(points.size(), m_threads);
    pending->linkParts = ThreadSplit::partsFor(links.size(), m_threads);
    pending->area = area;
    pending->pointCount = static_cast<int>(points.size());
    pending->linkCount = static_cast<int>(links.size());
    pending->held = m_holdLayout;
    // The two walks only read the store and write parts of the copy of
    // their own, side by side; they wait on memory more than they compute,
    // so they take more threads than the layout.
    const int pointWalkParts =
        ThreadSplit::partsFor(points.size(), m_threads, ThreadSplit::MinItemsPerWalk);
    const int linkWalkParts =
        ThreadSplit::partsFor(links.size(), m_threads, ThreadSplit::MinItemsPerWalk);
    pending->copy.allocatePoints(points.size(), true);
    pending->copy.allocateLinks(links.size(), true);
    std::thread linkWalk([&] { copyLinks(links, linkWalkParts, &area, &pending->copy); });
    copyPoints(points, pointWalkParts, &area, &pending->copy);
    linkWalk.join();
    layOutArea(pending->copy);
    std::vector<unsigned char>().swap(pending->copy.pointInArea);
    std::vector<unsigned char>().swap(pending->copy.linkInArea);

    PendingLayout* layout = pending.get();
    pending->thread = std::thread([this, layout, ready = m_layoutReady] {
        {
            std::unique_lock<std::mutex> lock(layout->mutex);
            layout->wake.wait(lock, [layout] { return !layout->held || layout->cancelled; });
        }
        if (layout->cancelled) {
            return;
        }
        layOutPoints(&layout->copy, layout->pointParts, &layout->points, &layout->pointData);
        if (!layout->cancelled) {
            layOutLinks(&layout->copy, layout->linkParts, &layout->links, &layout->linkData);
        }
        // The copy and the layout's temporaries, freed here and on the
        // parts' threads, went back into heaps of their own.
        malloc_trim(0);
        if (layout->cancelled) {
            return;
        }
        layout->ready = true;
        if (ready) {
            ready();
        }
    });
    m_pending = std::move(pending);
    resetChanges();
}

QRect GraphLayer::copyPoints(const PointMap& points, int parts, const QRect* area, GraphCopy* copy)
{
    struct Extent
    {
        int left = std::numeric_limits<int>::max();
        int top = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        int bottom = std::numeric_limits<int>::min();
    };
    const std::vector<MapPart<PointMap>> runs = splitMap(points, parts);
    std::vector<Extent> extents(runs.size());
    const float left = area ? float(area->left()) : 0.0f;
    const float right = area ? float(area->right()) : 0.0f;
    const float top = area ? float(area->top()) : 0.0f;
    const float bottom = area ? float(area->bottom()) : 0.0f;
    ThreadSplit::run(static_cast<int>(runs.size()), [&](int part) {
        const MapPart<PointMap>& run = runs[std::size_t(part)];
        Extent& e = extents[std::size_t(part)];
        std::size_t i = run.offset;
        for (auto entry = run.first; entry != run.last; ++entry, ++i) {
            float* out = &copy->pointVertices[i * PointFloats];
            pointVertex(*entry->second, out);
            const int x = SpatialGrid<int>::roundHalfUp(out[0]);
            const int y = SpatialGrid<int>::roundHalfUp(out[1]);
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
            copy->pointItems[i].first = entry->first;
            if (area && out[0] >= left && out[0] <= right && out[1] >= top && out[1] <= bottom) {
                copy->pointInArea[i] = 1;
            }
        }
    });
    if (points.empty()) {
        return QRect();
    }
    Extent all;
    for (const Extent& e : extents) {
        all.left = std::min(all.left, e.left);
        all.right = std::max(all.right, e.right);
        all.top = std::min(all.top, e.top);
        all.bottom = std::max(all.bottom, e.bottom);
    }
    // Cells of a few dozen points: few runs per frame, little spare room.
    const QRect extent(QPoint(all.left, all.top), QPoint(all.right, all.bottom));
    m_cellSize = 2 * SpatialGrid<int>::cellSizeFor(extent, points.size());
    return extent;
}

void GraphLayer::copyLinks(const LinkMap& links, int parts, const QRect* area,
                           GraphCopy* copy) const
{
    const std::vector<MapPart<LinkMap>> runs = splitMap(links, parts);
    const float left = area ? float(area->left()) : 0.0f;
    const float right = area ? float(area->right()) : 0.0f;
    const float top = area ? float(area->top()) : 0.0f;
    const float bottom = area ? float(area->bottom()) : 0.0f;
    ThreadSplit::run(static_cast<int>(runs.size()), [&](int part) {
        const MapPart<LinkMap>& run = runs[std::size_t(part)];
        std::size_t i = run.offset;
        for (auto entry = run.first; entry != run.last; ++entry, ++i) {
            float* out = &copy->linkVertices[i * LinkFloats];
            linkVertices(*entry->second, out);
            const float x0 = out[0];
            const float y0 = out[1];
            const float x1 = out[LineStride];
            const float y1 = out[LineStride + 1];
            copy->linkItems[i].first = entry->first;
            // A line may show in the area when its bounding box meets it.
            if (area && std::max(x0, x1) >= left && std::min(x0, x1) <= right
                && std::max(y0, y1) >= top && std::min(y0, y1) <= bottom) {
                copy->linkInArea[i] = 1;
            }
        }
    });
}

void GraphLayer::layOutPoints(GraphCopy* copy, int parts, CellSlots* table, VertexData* data) const
{
    std::vector<std::pair<qint64, qint64>>& items = copy->pointItems;
    const VertexData& vertices = copy->pointVertices;
    assignCells(&items, vertices, PointFloats, parts,
                [this](const float* vertex) { return cellOfPosition(vertex[0], vertex[1]); });
    fillSlots(*table, *data, items, vertices, PointFloats, 1, parts);
    VertexData().swap(copy->pointVertices);
    std::vector<std::pair<qint64, qint64>>().swap(copy->pointItems);
}

void GraphLayer::layOutLinks(GraphCopy* copy, int parts, CellSlots* table, VertexData* data) const
{
    std::vector<std::pair<qint64, qint64>>& items = copy->linkItems;
    const VertexData& vertices = copy->linkVertices;
    assignCells(&items, vertices, LinkFloats, parts, [this](const float* out) {
        return cellOfLink(out[0], out[1], out[LineStride], out[LineStride + 1]);
    });
    fillSlots(*table, *data, copy->linkItems, copy->linkVertices, LinkFloats, VerticesPerLink,
              parts);
    VertexData().swap(copy->linkVertices);
    std::vector<std::pair<qint64, qint64>>().swap(copy->linkItems);
}

void GraphLayer::layOutArea(const GraphCopy& copy)
{
    // The same layout as the full one's, of fewer items: the same cells and,
    // within a cell, the same order, so a frame draws the items in the same
    // order.
    std::vector<std::pair<qint64, qint64>> items;
    VertexData vertices;
    for (std::size_t i = 0; i < copy.pointInArea.size(); ++i) {
        if (!copy.pointInArea[i]) {
            continue;
        }
        const float* vertex = &copy.pointVertices[i * PointFloats];
        items.emplace_back(copy.pointItems[i].first, cellOfPosition(vertex[0], vertex[1]));
        vertices.insert(vertices.end(), vertex, vertex + PointFloats);
    }
    fillSlots(m_points, m_pointData, items, vertices, PointFloats, 1, 1);
    items.clear();
    vertices.clear();
    for (std::size_t i = 0; i < copy.linkInArea.size(); ++i) {
        if (!copy.linkInArea[i]) {
            continue;
        }
        const float* vertex = &copy.linkVertices[i * LinkFloats];
        items.emplace_back(
            copy.linkItems[i].first,
            cellOfLink(vertex[0], vertex[1], vertex[LineStride], vertex[LineStride + 1]));
        vertices.insert(vertices.end(), vertex, vertex + LinkFloats);
    }
    fillSlots(m_links, m_linkData, items, vertices, LinkFloats, VerticesPerLink, 1);
}

bool GraphLayer::covers(const QRect& viewport, double multiplier, const QSize& size) const
{
    if (!m_pending) {
        return true;
    }
    // Nothing outside the area reaches the view: a marker reaches half its
    // size beyond its point, a smoothed line a pixel or two beyond its end.
    const auto margin = static_cast<qint64>(std::ceil((MarkerSize / 2 + 2) * multiplier)) + 1;
    const QRect reach(
        QPoint(clampToInt(viewport.left() - margin), clampToInt(viewport.top() - margin)),
        QPoint(clampToInt(viewport.right() + margin), clampToInt(viewport.bottom() + margin)));
    // A crowded view is thinned from the full layout.
    return m_pending->area.contains(reach) && !isCrowded(viewport, size);
}

void GraphLayer::finishLayout()
{
    if (!m_pending) {
        return;
    }
    m_pending->release(false);
    m_pending->thread.join();
    m_points = std::move(m_pending->points);
    m_links = std::move(m_pending->links);
    m_pointData.swap(m_pending->pointData);
    m_linkData.swap(m_pending->linkData);
    m_pending.reset();
    resetChanges();
}

void GraphLayer::setLayoutHeld(bool held)
{
    m_holdLayout = held;
    if (!held && m_pending) {
        m_pending->release(false);
    }
}

int GraphLayer::pointCount() const
{
    return m_pending ? m_pending->pointCount : m_points.itemCount();
}

int GraphLayer::linkCount() const
{
    return m_pending ? m_pending->linkCount : m_links.itemCount();
}

void GraphLayer::dropPendingLayout()
{
    if (!m_pending) {
        return;
    }
    m_pending->release(true);
    m_pending->thread.join();
    m_pending.reset();
}

void GraphLayer::resetChanges()
{
    m_dirtyPoints.clear();
    m_dirtyLinks.clear();
    m_uploadAll = true;
    m_relayout = false;
}

int GraphLayer::batchCapacity(int slotCount, int verticesPerSlot)
{
    const int vertices = slotCount * verticesPerSlot;
    return vertices + vertices / 4 + 64 * verticesPerSlot;
}

void GraphLayer::reserveBatch(GlBatch& batch, int slotCount, int verticesPerSlot)
{
    batch.reserve(batchCapacity(slotCount, verticesPerSlot));
}

void GraphLayer::fillSlots(CellSlots& table, VertexData& data,
                           const std::vector<std::pair<qint64, qint64>>& items,
                           const VertexData& vertices, int floatsPerSlot, int verticesPerSlot,
                           int parts)
{
    CellSlots::SlotArray slotItems;
    table.layout(items, &slotItems, parts);
    const auto perSlot = static_cast<std::size_t>(floatsPerSlot);
    const std::size_t perVertex = perSlot / static_cast<std::size_t>(verticesPerSlot);
    const auto slotTotal = static_cast<std::size_t>(table.slotCount());
    // Room for as many slots as the batch holds: items that later leave
    // their cells (a point dragged far, its links now long) take slots past
    // the last, and growing the array then would copy all of it at once.
    // Untouched, the room costs address space only.
    data.reserve(static_cast<std::size_t>(batchCapacity(int(slotTotal), verticesPerSlot))
                 * perVertex);
    data.resize(slotTotal * perSlot);
    ThreadSplit::run(parts, [&](int part) {
        const std::size_t end = ThreadSplit::partBegin(slotTotal, parts, part + 1);
        for (std::size_t slot = ThreadSplit::partBegin(slotTotal, parts, part); slot < end;
             ++slot) {
            float* vertex = &data[slot * perSlot];
            const int item = slotItems[slot];
            if (item >= 0) {
                std::copy_n(&vertices[std::size_t(item) * perSlot], perSlot, vertex);
                continue;
            }
            // Spare slots stay hidden.
            std::fill(vertex, vertex + perSlot, 0.0f);
            for (std::size_t v = 0; v < std::size_t(verticesPerSlot); ++v) {
                vertex[v * perVertex + 2] = HiddenZ;
            }
        }
    });
}

void GraphLayer::clear()
{
    dropPendingLayout();
    // Fresh objects rather than clear(): the memory of a large graph goes
    // back at once.
    m_points = CellSlots();
    m_links = CellSlots();
    VertexData().swap(m_pointData);
    VertexData().swap(m_linkData);
    std::vector<int>().swap(m_dirtyPoints);
    std::vector<int>().swap(m_dirtyLinks);
    m_uploadAll = true;
    m_relayout = false;
}

void GraphLayer::setPoint(const GpsPoint& point)
{
    finishLayout();
    const QVector3D position = point.position();
    const qint64 cell = cellOfPosition(position.x(), position.y());
    int freed = -1;
    const int slot = m_points.move(point.id(), cell, &freed);
    if (freed >= 0) {
        hidePoint(freed);
    }
    writePoint(slot, point);
    for (const GpsLink* link : point.links()) {
        setLink(*link);
    }
    m_relayout = m_relayout || m_points.wantsLayout();
}

void GraphLayer::setPointsHidden(const std::vector<qint64>& ascendingIds, bool hidden)
{
    finishLayout();
    std::size_t cursor = 0;
    for (qint64 id : ascendingIds) {
        const int slot = m_points.slotOfAscending(id, &cursor);
        if (slot >= 0) {
            m_pointData[static_cast<std::size_t>(slot) * PointFloats + 2] = hidden ? HiddenZ : 0.0f;
            m_dirtyPoints.push_back(slot);
        }
    }
}

void GraphLayer::removePoint(qint64 id)
{
    finishLayout();
    const int slot = m_points.remove(id);
    if (slot >= 0) {
        hidePoint(slot);
    }
    m_relayout = m_relayout || m_points.wantsLayout();
}

void GraphLayer::setLink(const GpsLink& link)
{
    finishLayout();
    int freed = -1;
    const int slot = m_links.move(link.id(), cellOfLink(link), &freed);
    if (freed >= 0) {
        hideLink(freed);
    }
    writeLink(slot, link);
    m_relayout = m_relayout || m_links.wantsLayout();
}

void GraphLayer::removeLink(qint64 id)
{
    finishLayout();
    const int slot = m_links.remove(id);
    if (slot >= 0) {
        hideLink(slot);
    }
    m_relayout = m_relayout || m_links.wantsLayout();
}

void GraphLayer::compact()
{
    finishLayout();
    m_relayout = true;
}

bool GraphLayer::isCrowded(const QRect& viewport, const QSize& size) const
{
    if (m_points.itemCount() == 0 || size.isEmpty()) {
        return false;
    }
    // Crowded once the view holds more points than markers fit side by
    // side; counting stops there, so a full view costs no more than a few
    // thousand points.
    const double limit = double(size.width()) * double(size.height()) / (MarkerSize * MarkerSize);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    cellRange(viewport, 0, &c0, &r0, &c1, &r1);
    m_points.visibleRanges(c0, r0, c1, r1, &m_ranges);
    const float left = float(viewport.left());
    const float right = float(viewport.right());
    const float top = float(viewport.top());
    const float bottom = float(viewport.bottom());
    double inView = 0.0;
    for (const CellSlots::Range& range : m_ranges) {
        const float* vertex =
            m_pointData.data() + static_cast<std::size_t>(range.first) * PointFloats;
        for (int i = 0; i < range.count; ++i, vertex += PointFloats) {
            if (vertex[2] == 0.0f && vertex[0] >= left && vertex[0] <= right && vertex[1] >= top
                && vertex[1] <= bottom && ++inView > limit) {
                return true;
            }
        }
    }
    return false;
}

void GraphLayer::sync()
{
    if (m_pending && m_pending->ready) {
        finishLayout();
    }
    if (m_uploadAll || m_relayout || !m_dirtyPoints.empty() || !m_dirtyLinks.empty()) {
        ++m_version;
    }
    if (m_relayout) {
        relayout();
    }
    syncBatch(m_pointBatch, m_pointData, PointFloats, m_dirtyPoints, m_uploadAll);
    syncBatch(m_linkBatch, m_linkData, LinkFloats, m_dirtyLinks, m_uploadAll);
    m_uploadAll = false;
}

void GraphLayer::draw(const MapFrame& frame, Pass pass)
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (frame.coarse && (pass == Pass::Markers || pass == Pass::Lines)
        && m_points.itemCount() > 0) {
        ensureThinned(frame.viewport, frame.multiplier);
        if (pass == Pass::Markers) {
            frame.setPointSize(DotSize * frame.pixelRatio);
            frame.pointProgram->bind();
            frame.pointProgram->setUniformValue("matrix", frame.projection);
            m_thinnedPoints.draw(*frame.gl, GL_POINTS);
            frame.pointProgram->release();
        } else {
            frame.gl->glDisable(GL_LINE_SMOOTH);
            frame.gl->glLineWidth(frame.pixelRatio);
            frame.lineProgram->bind();
            frame.lineProgram->setUniformValue("matrix", frame.projection);
            m_thinnedLinks.draw(*frame.gl, GL_LINES);
            frame.lineProgram->release();
            frame.gl->glEnable(GL_LINE_SMOOTH);
        }
    } else if (pass == Pass::Markers && m_points.itemCount() > 0) {
        // A marker drawn at a point just outside the view still shows.
        const auto margin = static_cast<qint64>(std::ceil(MarkerSize / 2 * frame.multiplier)) + 1;
        const QRect& v = frame.viewport;
        cellRange(QRect(QPoint(clampToInt(v.left() - margin), clampToInt(v.top() - margin)),
                        QPoint(clampToInt(v.right() + margin), clampToInt(v.bottom() + margin))),
                  0, &c0, &r0, &c1, &r1);
        m_points.visibleRanges(c0, r0, c1, r1, &m_ranges);
        frame.setPointSize(MarkerSize * frame.pixelRatio);
        frame.pointProgram->bind();
        frame.pointProgram->setUniformValue("matrix", frame.projection);
        for (const CellSlots::Range& range : m_ranges) {
            m_pointBatch.draw(*frame.gl, GL_POINTS, range.first, range.count);
        }
        frame.pointProgram->release();
    } else if (pass == Pass::Lines && m_links.itemCount() > 0) {
        // A link belongs to its start's cell only when its end lies in the
        // same or a neighbouring cell: one more cell all round finds it.
        cellRange(frame.viewport, 1, &c0, &r0, &c1, &r1);
        m_links.visibleRanges(c0, r0, c1, r1, &m_ranges);
        frame.gl->glLineWidth(frame.pixelRatio);
        frame.lineProgram->bind();
        frame.lineProgram->setUniformValue("matrix", frame.projection);
        for (const CellSlots::Range& range : m_ranges) {
            m_linkBatch.draw(*frame.gl, GL_LINES, range.first * VerticesPerLink,
                             range.count * VerticesPerLink);
        }
        frame.lineProgram->release();
    }
}

void GraphLayer::releaseGL()
{
    m_pointBatch.release();
    m_linkBatch.release();
    m_thinnedPoints.release();
    m_thinnedLinks.release();
    m_thinned.valid = false;
    m_uploadAll = true;
}

void GraphLayer::ensureThinned(const QRect& viewport, double multiplier)
{
    if (m_thinned.valid && m_thinned.version == m_version
        && m_thinned.squareSize == (1 << thinnedSquareShift(multiplier))
        && m_thinned.area.contains(viewport)) {
        return;
    }
    const ThinnedCopy copy = thinnedCopy(viewport, multiplier);
    m_thinnedPoints.upload(copy.dots.data(), static_cast<int>(copy.dots.size()) / PointStride);
    m_thinnedLinks.upload(copy.lines.data(), static_cast<int>(copy.lines.size()) / LineStride);
    m_thinned = Thinned{copy.squareSize, copy.area, m_version, true};
}

GraphLayer::ThinnedCopy GraphLayer::thinnedCopy(const QRect& viewport, double multiplier) const
{
    const int squareShift = thinnedSquareShift(multiplier);
    const int squareSize = 1 << squareShift;
    const qint64 width = viewport.width();
    const qint64 height = viewport.height();
    ThinnedCopy copy;
    copy.squareSize = squareSize;
    copy.area =
        QRect(QPoint(clampToInt(viewport.left() - width), clampToInt(viewport.top() - height)),
              QPoint(clampToInt(viewport.right() + width), clampToInt(viewport.bottom() + height)));
    const QRect& area = copy.area;
    const float left = float(area.left());
    const float right = float(area.right());
    const float top = float(area.top());
    const float bottom = float(area.bottom());
    // The square of a coordinate: its rounded value divided by the square
    // size rounded down, which for a power of two is an arithmetic shift.
    const auto squareOf = [squareShift](float coordinate) {
        return SpatialGrid<int>::roundHalfUp(coordinate) >> squareShift;
    };
    // The squares of the area and a margin for the links that start in the
    // cells round it, marked a byte each; those further out are hashed.
    const int margin = std::clamp(m_cellSize / squareSize + 1, 1, 64);
    const int box0 = clampToInt(qint64(CellKey::cellOf(area.left(), squareSize)) - margin);
    const int box1 = clampToInt(qint64(CellKey::cellOf(area.top(), squareSize)) - margin);
    const int box2 = clampToInt(qint64(CellKey::cellOf(area.right(), squareSize)) + margin);
    const int box3 = clampToInt(qint64(CellKey::cellOf(area.bottom(), squareSize)) + margin);

    ThinnedSquares taken(box0, box1, box2, box3);
    // Keeps, in the order of the slots in ranges, the vertices for which
    // keep(vertex) is true.
    const auto thin = [](const VertexData& data, int floatsPerSlot,
                         const std::vector<CellSlots::Range>& ranges, const auto& keep,
                         std::vector<float>* out) {
        const auto perSlot = static_cast<std::size_t>(floatsPerSlot);
        for (const CellSlots::Range& range : ranges) {
            const float* vertex = data.data() + static_cast<std::size_t>(range.first) * perSlot;
            for (int i = 0; i < range.count; ++i, vertex += perSlot) {
                if (keep(vertex)) {
                    out->insert(out->end(), vertex, vertex + perSlot);
                }
            }
        }
    };

    // One dot per occupied square: the first point found in it.
    copy.dots.reserve(static_cast<std::size_t>(m_thinnedPoints.vertexCount()) * PointStride);
    std::vector<CellSlots::Range> ranges;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    cellRange(area, 0, &c0, &r0, &c1, &r1);
    m_points.visibleRanges(c0, r0, c1, r1, &ranges);
    thin(
        m_pointData, PointFloats, ranges,
        [&](const float* vertex) {
            return vertex[2] == 0.0f && vertex[0] >= left && vertex[0] <= right && vertex[1] >= top
                   && vertex[1] <= bottom
                   && taken.takeSquare(squareOf(vertex[0]), squareOf(vertex[1]));
        },
        &copy.dots);

    // One line per pair of squares joined by a link; a link within one
    // square is covered by its dot.
    copy.lines.reserve(static_cast<std::size_t>(m_thinnedLinks.vertexCount()) * LineStride);
    cellRange(area, 1, &c0, &r0, &c1, &r1);
    m_links.visibleRanges(c0, r0, c1, r1, &ranges);
    thin(
        m_linkData, LinkFloats, ranges,
        [&](const float* vertex) {
            if (vertex[2] != 0.0f) {
                return false;
            }
            const int startColumn = squareOf(vertex[0]);
            const int startRow = squareOf(vertex[1]);
            const int endColumn = squareOf(vertex[LineStride]);
            const int endRow = squareOf(vertex[LineStride + 1]);
            return (startColumn != endColumn || startRow != endRow)
                   && taken.takePair(startColumn, startRow, endColumn, endRow);
        },
        &copy.lines);
    return copy;
}

qint64 GraphLayer::cellOfPosition(float x, float y) const
{
    return CellKey::make(CellKey::cellOf(SpatialGrid<int>::roundHalfUp(x), m_cellSize),
                         CellKey::cellOf(SpatialGrid<int>::roundHalfUp(y), m_cellSize));
}

qint64 GraphLayer::cellOfLink(const GpsLink& link) const
{
    const QVector3D a = link.start()->position();
    const QVector3D b = link.end()->position();
    return cellOfLink(a.x(), a.y(), b.x(), b.y());
}

qint64 GraphLayer::cellOfLink(float startX, float startY, float endX, float endY) const
{
    const qint64 start = cellOfPosition(startX, startY);
    const qint64 end = cellOfPosition(endX, endY);
    const bool near = std::abs(CellKey::column(start) - qint64(CellKey::column(end))) <= 1
                      && std::abs(CellKey::row(start) - qint64(CellKey::row(end))) <= 1;
    return near ? start : CellSlots::NoCell;
}

void GraphLayer::writePoint(int slot, const GpsPoint& point)
{
    const std::size_t needed = (static_cast<std::size_t>(slot) + 1) * PointFloats;
    if (m_pointData.size() < needed) {
        m_pointData.resize(needed, 0.0f);
    }
    pointVertex(point, &m_pointData[static_cast<std::size_t>(slot) * PointFloats]);
    m_dirtyPoints.push_back(slot);
}

void GraphLayer::writeLink(int slot, const GpsLink& link)
{
    const std::size_t needed = (static_cast<std::size_t>(slot) + 1) * LinkFloats;
    if (m_linkData.size() < needed) {
        m_linkData.resize(needed, 0.0f);
    }
    linkVertices(link, &m_linkData[static_cast<std::size_t>(slot) * LinkFloats]);
    m_dirtyLinks.push_back(slot);
}

void GraphLayer::hidePoint(int slot)
{
    float* out = &m_pointData[static_cast<std::size_t>(slot) * PointFloats];
    std::fill(out, out + PointFloats, 0.0f);
    out[2] = HiddenZ;
    m_dirtyPoints.push_back(slot);
}

void GraphLayer::hideLink(int slot)
{
    float* out = &m_linkData[static_cast<std::size_t>(slot) * LinkFloats];
    std::fill(out, out + LinkFloats, 0.0f);
    out[2] = HiddenZ;
    out[LineStride + 2] = HiddenZ;
    m_dirtyLinks.push_back(slot);
}

void GraphLayer::relayout()
{
    const auto redo = [](CellSlots& table, VertexData& data, int floatsPerSlot,
                         int verticesPerSlot) {
        const std::vector<std::pair<qint64, qint64>> items = table.items();
        std::vector<int> oldSlots;
        oldSlots.reserve(items.size());
        for (const auto& item : items) {
            oldSlots.push_back(table.slotOf(item.first));
        }
        table.layout(items);
        // With the same room past the last slot as a full layout leaves.
        VertexData laidOut;
        laidOut.reserve(static_cast<std::size_t>(batchCapacity(table.slotCount(), verticesPerSlot))
                        * static_cast<std::size_t>(floatsPerSlot / verticesPerSlot));
        laidOut.resize(static_cast<std::size_t>(table.slotCount()) * floatsPerSlot, 0.0f);
        for (int slot = 0; slot < table.slotCount(); ++slot) {
            for (int v = 0; v < verticesPerSlot; ++v) {
                laidOut[static_cast<std::size_t>(slot) * floatsPerSlot
                        + static_cast<std::size_t>(v) * (floatsPerSlot / verticesPerSlot) + 2] =
                    HiddenZ;
            }
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto from =
                data.begin() + static_cast<std::ptrdiff_t>(oldSlots[i]) * floatsPerSlot;
            std::copy(from, from + floatsPerSlot,
                      laidOut.begin()
                          + static_cast<std::ptrdiff_t>(table.slotOf(items[i].first))
                                * floatsPerSlot);
        }
        data.swap(laidOut);
    };
    redo(m_points, m_pointData, PointFloats, 1);
    redo(m_links, m_linkData, LinkFloats, VerticesPerLink);
    m_dirtyPoints.clear();
    m_dirtyLinks.clear();
    m_uploadAll = true;
    m_relayout = false;
}

void GraphLayer::cellRange(const QRect& rect, int margin, int* c0, int* r0, int* c1, int* r1) const
{
    *c0 = clampToInt(qint64(CellKey::cellOf(rect.left(), m_cellSize)) - margin);
    *r0 = clampToInt(qint64(CellKey::cellOf(rect.top(), m_cellSize)) - margin);
    *c1 = clampToInt(qint64(CellKey::cellOf(rect.right(), m_cellSize)) + margin);
    *r1 = clampToInt(qint64(CellKey::cellOf(rect.bottom(), m_cellSize)) + margin);
}

void GraphLayer::syncBatch(GlBatch& batch, const VertexData& data, int floatsPerSlot,
                           std::vector<int>& dirty, bool whole)
{
    const int stride = batch.stride();
    const int vertices = static_cast<int>(data.size()) / stride;
    const int verticesPerSlot = floatsPerSlot / stride;
    const int slotTotal = vertices / verticesPerSlot;
    if (!whole && dirty.empty()) {
        return;
    }
    // Many scattered writes cost more than one upload of everything.
    if (whole || !batch.isCreated() || vertices > batch.capacity()
        || dirty.size() > std::max<std::size_t>(1024, static_cast<std::size_t>(slotTotal) / 4)) {
        batch.upload(data.data(), vertices, batchCapacity(slotTotal, verticesPerSlot));
        dirty.clear();
        return;
    }
    const auto [lowest, highest] = std::minmax_element(dirty.begin(), dirty.end());
    const int base = *lowest;
    const std::size_t words = static_cast<std::size_t>(*highest - base) / 64 + 1;
    if (words < dirty.size() * 16) {
        // Many slots close together (a band's worth of selected points):
        // marking them in a bitmap of the slots they span and reading it
        // back in order costs less than sorting them. Neighbouring slots
        // mostly share a word: the list is marked as four quarters side by
        // side, so that one mark need not wait for the one before it in the
        // same word.
        std::vector<quint64> marks(words, 0);
        const auto mark = [&marks, base](int slot) {
            const auto offset = static_cast<std::size_t>(slot - base);
            marks[offset / 64] |= quint64(1) << (offset % 64);
        };
        const std::size_t quarter = dirty.size() / 4;
        for (std::size_t i = 0; i < quarter; ++i) {
            mark(dirty[i]);
            mark(dirty[quarter + i]);
            mark(dirty[2 * quarter + i]);
            mark(dirty[3 * quarter + i]);
        }
        for (std::size_t i = 4 * quarter; i < dirty.size(); ++i) {
            mark(dirty[i]);
        }
        // Read back in order over the list itself: it holds at least as
        // many slots as there are marks.
        std::size_t count = 0;
        for (std::size_t word = 0; word < words; ++word) {
            for (quint64 bits = marks[word]; bits != 0; bits &= bits - 1) {
                dirty[count++] =
                    base + static_cast<int>(word * 64) + int(qCountTrailingZeroBits(bits));
            }
        }
        dirty.resize(count);
    } else {
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    }
    // Slots a few apart go in one write: the clean slots between them hold
    // what the buffer holds already, and copying them costs less than
    // another call.
    constexpr int MaxGap = 32;
    std::size_t i = 0;
    while (i < dirty.size()) {
        std::size_t end = i + 1;
        while (end < dirty.size() && dirty[end] - dirty[end - 1] <= MaxGap) {
            ++end;
        }
        const int first = dirty[i];
        const int count = dirty[end - 1] - first + 1;
        batch.update(first * verticesPerSlot,
                     data.data() + static_cast<std::size_t>(first) * floatsPerSlot,
                     count * verticesPerSlot);
        i = end;
    }
    dirty.clear();
    if (batch.vertexCount() < vertices) {
        batch.setVertexCount(vertices);
    }
}
