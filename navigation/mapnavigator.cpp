/*
 * Keeps a point search in step with the open database and turns points, rectangles and positions
 * into moves of the world map. One handler takes every graph change, updating the index before it
 * emits searchChanged, so a listener that searches again gets the new names. The fit moves run
 * from pointBounds through fitTo, which has fitted work out the view and then installs, centres
 * and saves it. The database is asked of the map on each call, and a null one counts as having no
 * points.
 */
#include "navigation/mapnavigator.h"

#include "database/gpsdatabase.h"
#include "world/worldmap.h"

#include <algorithm>
#include <cmath>

MapNavigator::MapNavigator(WorldMap* map, QObject* parent)
    : QObject(parent)
    , m_map(map)
{
    const auto reindex = [this](const GraphChange& change) {
        const GpsDatabase* database = m_map->database();
        // A rebuild also hands the index its pointer to the points, which apply relies on; with no
        // database that pointer becomes null and searches find nothing.
        if (change.isEverything() || !database)
            m_search.rebuild(database ? &database->points() : nullptr);
        else
            m_search.apply(change);
        emit searchChanged();
    };
    connect(m_map, &WorldMap::graphChanged, this, reindex);
    // The signal tells only of later changes, so a database that is already open is indexed here.
    reindex(GraphChange::everything());
}

PointSearch::Result MapNavigator::search(const QString& text, int limit) const
{
    return m_search.find(text, limit);
}

const PointMap* MapNavigator::points() const
{
    const GpsDatabase* database = m_map->database();
    return database ? &database->points() : nullptr;
}

std::optional<QRectF> MapNavigator::pointBounds(bool selectedOnly) const
{
    const GpsDatabase* database = m_map->database();
    if (!database)
        return std::nullopt;
    bool any = false;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    const auto widen = [&](const GpsPoint& point) {
        const float x = point.position().x();
        const float y = point.position().y();
        // The first point sets all four edges. Widening from the zeros would pull in the origin: a
        // lone point at (500, 300) would give a box starting at (0, 0).
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    // The selection lists its points: fitting to it costs what is selected.
    if (selectedOnly) {
        database->selection().forEach([&](const GpsPoint* point) { widen(*point); });
    } else {
        for (const auto& entry : database->points())
            widen(*entry.second);
    }
    // A lone point gives a rectangle of zero size, which is still an answer, so callers test the
    // optional and not the rectangle's size.
    if (!any)
        return std::nullopt;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Viewport MapNavigator::fitted(const Viewport& current, const QRectF& bounds, const QSize& pixels)
{
    double multiplier = current.multiplier();
    if (bounds.width() > 0 || bounds.height() > 0) {
        // Held at one pixel or more, so that a view no larger than its two margins neither divides
        // by zero nor turns the multiplier negative.
        const auto room = [](int extent) {
            return static_cast<double>(std::max(extent - 2 * FitMarginPixels, 1));
        };
        // World units per pixel, taken from the tighter direction: bounds of 2000 by 500 in 1080
        // by 580 pixels leave room for 1000 by 500, giving 2 and 1, so 2 is used.
        multiplier = std::max(bounds.width() / room(pixels.width()),
                              bounds.height() / room(pixels.height()));
    }
    const Viewport sized = current.withMultiplier(multiplier).sizedFor(pixels);
    const QPointF centre = bounds.center();
    return sized.centeredOn(Viewport::roundToInt(centre.x()), Viewport::roundToInt(centre.y()));
}

bool MapNavigator::fitTo(const std::optional<QRectF>& bounds, const QSize& pixels)
{
    if (!bounds)
        return false;
    const Viewport view = fitted(m_map->view(), *bounds, pixels);
    m_map->setView(view);
    // Centring again on the same place tells the view that the map moved.
    const QPointF centre = bounds->center();
    m_map->centerOn(Viewport::roundToInt(centre.x()), Viewport::roundToInt(centre.y()));
    m_map->saveViewport();
    return true;
}

bool MapNavigator::fitAll(const QSize& pixels)
{
    return fitTo(pointBounds(false), pixels);
}

bool MapNavigator::zoomToSelection(const QSize& pixels)
{
    return fitTo(pointBounds(true), pixels);
}

bool MapNavigator::showPoint(PointId id)
{
    GpsDatabase* database = m_map->database();
    if (!database)
        return false;
    const auto found = database->points().find(id);
    if (found == database->points().end())
        return false;
    // This copy shares ownership, so the point stays valid for the centring below whatever the
    // commit sets off.
    const std::shared_ptr<GpsPoint> point = found->second;
    // One notification for the whole change of selection.
    database->beginTransaction();
    database->clearSelection();
    database->setPointSelected(point.get(), true);
    database->commitTransaction();
    m_map->centerOn(Viewport::roundToInt(point->position().x()),
                    Viewport::roundToInt(point->position().y()));
    return true;
}

void MapNavigator::goTo(const QPoint& position)
{
    m_map->centerOn(position.x(), position.y());
}

bool MapNavigator::anyPointInView() const
{
    const GpsDatabase* database = m_map->database();
    if (!database)
        return false;
    const QRect view = m_map->viewport();
    return std::any_of(database->points().begin(), database->points().end(),
                       [&](const auto& entry) {
                           // The viewport is in whole units, so the position is rounded before the
                           // test; a point on the edge counts as inside.
                           const QVector3D position = entry.second->position();
                           return view.contains(QPoint(Viewport::roundToInt(position.x()),
                                                       Viewport::roundToInt(position.y())));
                       });
}
