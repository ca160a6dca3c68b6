#include "view/onewayarrowlayer.h"

#include "database/gpsdatabase.h"
#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int Stride = 6;
constexpr double ArrowSize = 12.0;

} // namespace

QColor OneWayArrowLayer::color()
{
    return QColor(255, 140, 0);
}

OneWayArrowLayer::OneWayArrowLayer(const WorldMap* map)
    : m_worldMap(map)
    , m_batch(Stride, QOpenGLBuffer::DynamicDraw)
{}

void OneWayArrowLayer::applyGraphChange(const GraphChange& change)
{
    if (change.isEverything()) {
        m_all = true;
        return;
    }
    m_changedLinks.insert(m_changedLinks.end(), change.linksAdded().begin(),
                          change.linksAdded().end());
    m_changedLinks.insert(m_changedLinks.end(), change.linksRemoved().begin(),
                          change.linksRemoved().end());
    m_movedPoints.insert(m_movedPoints.end(), change.pointsMoved().begin(),
                         change.pointsMoved().end());
}

size_t OneWayArrowLayer::linkCount() const
{
    size_t count = 0;
    for (const Grid& grid : m_grids)
        count += grid.size();
    return count;
}

void OneWayArrowLayer::sync()
{
    const GpsDatabase* database = m_worldMap->database();
    if (database != m_database)
        m_all = true;
    if (m_all || !m_changedLinks.empty() || !m_movedPoints.empty())
        m_linksChanged = true;
    m_database = database;
    if (!database) {
        for (Grid& grid : m_grids)
            grid.clear();
        m_all = false;
    } else if (m_all) {
        takeAll(*database);
    } else {
        for (qint64 id : m_changedLinks)
            take(*database, id);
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

int OneWayArrowLayer::lengthClass(double length)
{
    if (!(length >= 1.0))
        return 0;
    return std::min(std::ilogb(length) + 1, LengthClasses - 1);
}

namespace {

double lengthOf(const GpsLink& link)
{
    const double dx = double(link.end()->position().x()) - link.start()->position().x();
    const double dy = double(link.end()->position().y()) - link.start()->position().y();
    return std::sqrt(dx * dx + dy * dy);
}

QPointF middleOf(const GpsLink& link)
{
    return QPointF((double(link.start()->position().x()) + link.end()->position().x()) / 2,
                   (double(link.start()->position().y()) + link.end()->position().y()) / 2);
}

} // namespace

OneWayArrowLayer::Ends OneWayArrowLayer::endsOf(const GpsLink& link)
{
    return Ends{link.start()->position().x(), link.start()->position().y(),
                link.end()->position().x(), link.end()->position().y()};
}

void OneWayArrowLayer::takeAll(const GpsDatabase& database)
{
    // The links first, then for each class a cell size that fits its number
    // of links over the extent of all middles.
    struct Taken
    {
        qint64 id;
        QPointF middle;
        int lengthClass;
        Ends ends;
    };
    std::vector<Taken> taken;
    std::array<size_t, LengthClasses> counts{};
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    for (const auto& entry : database.links()) {
        const GpsLink& link = *entry.second;
        if (!link.isOneWay())
            continue;
        const QPointF middle = middleOf(link);
        const int lengthClass = OneWayArrowLayer::lengthClass(lengthOf(link));
        if (taken.empty()) {
            left = right = middle.x();
            top = bottom = middle.y();
        }
        left = std::min(left, middle.x());
        right = std::max(right, middle.x());
        top = std::min(top, middle.y());
        bottom = std::max(bottom, middle.y());
        taken.push_back({entry.first, middle, lengthClass, endsOf(link)});
        ++counts[size_t(lengthClass)];
    }
    const QRect extent(QPoint(int(std::floor(left)), int(std::floor(top))),
                       QPoint(int(std::ceil(right)), int(std::ceil(bottom))));
    for (size_t c = 0; c < size_t(LengthClasses); ++c) {
        m_grids[c].reset(Grid::cellSizeFor(extent, counts[c]));
        m_grids[c].reserve(counts[c]);
    }
    for (const Taken& link : taken) {
        m_grids[size_t(link.lengthClass)].insert(link.id, float(link.middle.x()),
                                                 float(link.middle.y()), link.ends);
    }
}

// The link as the database holds it now: kept while it is one-way.
void OneWayArrowLayer::take(const GpsDatabase& database, qint64 id)
{
    const auto it = database.links().find(id);
    if (it == database.links().end() || !it->second->isOneWay()) {
        drop(id);
        return;
    }
    const GpsLink& link = *it->second;
    Grid& grid = m_grids[size_t(lengthClass(lengthOf(link)))];
    if (!grid.contains(id))
        drop(id);
    const QPointF middle = middleOf(link);
    grid.insert(id, float(middle.x()), float(middle.y()), endsOf(link));
}

void OneWayArrowLayer::drop(qint64 id)
{
    for (Grid& grid : m_grids) {
        if (grid.remove(id))
            return;
    }
}

void OneWayArrowLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Lines)
        return;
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

// The arrowheads of the links in view, in world units: each ArrowSize
// pixels long and wide, its middle at the link's middle.
template <typename F>
void OneWayArrowLayer::forEachMarked(const QRectF& shown, double multiplier, F&& f) const
{
    const double minLength = ArrowPixels * multiplier;
    const double minSquared = minLength * minLength;
    // The grids' cells that hold middles in view: the grids place a middle
    // by its rounded position, hence a unit more all round.
    const auto bound = [](double value) {
        return int(std::clamp(value, double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    const QRect cells(
        QPoint(bound(std::floor(shown.left()) - 1), bound(std::floor(shown.top()) - 1)),
        QPoint(bound(std::ceil(shown.right()) + 1), bound(std::ceil(shown.bottom()) + 1)));
    const auto mark = [&](const Grid::Entry& entry) {
        const Ends& link = entry.value;
        const double dx = double(link.x2) - link.x1;
        const double dy = double(link.y2) - link.y1;
        const double squared = dx * dx + dy * dy;
        const QPointF middle((double(link.x1) + link.x2) / 2, (double(link.y1) + link.y2) / 2);
        if (squared >= minSquared && shown.contains(middle))
            f(entry.id, middle, dx, dy, std::sqrt(squared));
    };
    // The longest class first; a class whose links are all shorter than an
    // arrow's link ends the walk, as every class below it does too.
    for (int lengthClass = LengthClasses - 1; lengthClass >= 0; --lengthClass) {
        if (lengthClass < LengthClasses - 1 && std::ldexp(1.0, lengthClass) <= minLength)
            break;
        m_grids[size_t(lengthClass)].forEachCandidate(cells, mark);
    }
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
            // Tip ahead of the middle, the base behind it, across
            // the link.
            const double corners[3][2] = {{mx + ux * half, my + uy * half},
                                          {mx - ux * half - uy * half, my - uy * half + ux * half},
                                          {mx - ux * half + uy * half, my - uy * half - ux * half}};
            for (const auto& corner : corners)
                data.insert(data.end(), {float(corner[0]), float(corner[1]), 0.0f, r, g, b});
        });
    const int vertices = int(data.size() / Stride);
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
    m_linksChanged = true;
}
