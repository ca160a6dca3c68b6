#include "view/onewayarrowlayer.h"

#include "database/gpsdatabase.h"
#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QOpenGLShaderProgram>

#include <cmath>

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

void OneWayArrowLayer::sync()
{
    const GpsDatabase* database = m_worldMap->database();
    if (database != m_database)
        m_all = true;
    if (m_all || !m_changedLinks.empty() || !m_movedPoints.empty())
        m_linksChanged = true;
    m_database = database;
    if (!database) {
        m_links.clear();
        m_index.clear();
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

void OneWayArrowLayer::takeAll(const GpsDatabase& database)
{
    m_links.clear();
    m_index.clear();
    for (const auto& entry : database.links()) {
        if (entry.second->isOneWay())
            take(database, entry.first);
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
    const Link entry{id, link.start()->position().x(), link.start()->position().y(),
                     link.end()->position().x(), link.end()->position().y()};
    const auto at = m_index.find(id);
    if (at != m_index.end()) {
        m_links[at->second] = entry;
        return;
    }
    m_index.emplace(id, m_links.size());
    m_links.push_back(entry);
}

void OneWayArrowLayer::drop(qint64 id)
{
    const auto at = m_index.find(id);
    if (at == m_index.end())
        return;
    const size_t slot = at->second;
    m_index.erase(at);
    if (slot + 1 != m_links.size()) {
        m_links[slot] = m_links.back();
        m_index[m_links[slot].id] = slot;
    }
    m_links.pop_back();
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
void OneWayArrowLayer::build(const MapFrame& frame)
{
    m_linksChanged = false;
    m_builtViewport = frame.viewport;
    m_builtMultiplier = frame.multiplier;
    // Tested in world units first: most links of a large graph lie off
    // screen or are short at the zoom shown.
    const Viewport& view = frame.view;
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    const double pixel = frame.multiplier;
    const double minLength = ArrowPixels * pixel;
    const double minSquared = minLength * minLength;
    const double half = ArrowSize / 2 * pixel;
    const QColor c = color();
    const float r = float(c.redF());
    const float g = float(c.greenF());
    const float b = float(c.blueF());
    std::vector<float> data;
    for (const Link& link : m_links) {
        const double dx = double(link.x2) - link.x1;
        const double dy = double(link.y2) - link.y1;
        const double squared = dx * dx + dy * dy;
        const double mx = (double(link.x1) + link.x2) / 2;
        const double my = (double(link.y1) + link.y2) / 2;
        if (squared < minSquared || !shown.contains(mx, my))
            continue;
        const double length = std::sqrt(squared);
        const double ux = dx / length;
        const double uy = dy / length;
        // Tip ahead of the middle, the base behind it, across the link.
        const double corners[3][2] = {{mx + ux * half, my + uy * half},
                                      {mx - ux * half - uy * half, my - uy * half + ux * half},
                                      {mx - ux * half + uy * half, my - uy * half - ux * half}};
        for (const auto& corner : corners)
            data.insert(data.end(), {float(corner[0]), float(corner[1]), 0.0f, r, g, b});
    }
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
