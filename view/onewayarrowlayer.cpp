#include "view/onewayarrowlayer.h"

#include "database/gpsdatabase.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"
#include "world/worldmap.h"

#include <QPainter>

QColor OneWayArrowLayer::color()
{
    return QColor(255, 140, 0);
}

OneWayArrowLayer::OneWayArrowLayer(const WorldMap* map)
    : m_worldMap(map)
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
    if (pass != Pass::Labels || m_links.empty())
        return;
    // Tested in world units first: most links of a large graph lie off
    // screen or are short at the zoom shown, and this runs every frame.
    const Viewport& view = frame.view;
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    const double minLength = ArrowPixels * view.multiplier();
    const double minSquared = minLength * minLength;
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    for (const Link& link : m_links) {
        const double dx = double(link.x2) - link.x1;
        const double dy = double(link.y2) - link.y1;
        if (dx * dx + dy * dy < minSquared
            || !shown.contains((double(link.x1) + link.x2) / 2, (double(link.y1) + link.y2) / 2))
            continue;
        OverlayPainting::arrowhead(painter, view.worldToScreenF(QPointF(link.x1, link.y1)),
                                   view.worldToScreenF(QPointF(link.x2, link.y2)), 12.0);
    }
    painter.restore();
}
