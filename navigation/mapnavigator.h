#pragma once

#include "navigation/pointsearch.h"
#include "world/viewport.h"

#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <optional>

class WorldMap;

// Finding one's way on the map: the point search, kept current with the open
// database, and the moves that bring points or positions into view: fit
// all, zoom to the selection, go to a position, show one point. The moves go
// through the world map, which tells the view. GUI thread only.
class MapNavigator : public QObject
{
    Q_OBJECT

public:
    // Free space left around fitted points, in pixels on each side.
    static constexpr int FitMarginPixels = 40;

    explicit MapNavigator(WorldMap* map, QObject* parent = nullptr);

    PointSearch::Result search(const QString& text, int limit) const;
    // The points the search results name; null while no database is open.
    const PointMap* points() const;

    // The smallest rectangle holding every point (or only the selected
    // ones), in world units; empty when there is none.
    std::optional<QRectF> pointBounds(bool selectedOnly) const;
    // A view of pixels with bounds in the middle, FitMarginPixels clear on
    // every side where the multiplier's limits allow. A single position
    // keeps the multiplier of current.
    static Viewport fitted(const Viewport& current, const QRectF& bounds, const QSize& pixels);

    // Each is false, and leaves the map alone, when there is nothing to show.
    bool fitAll(const QSize& pixels);
    bool zoomToSelection(const QSize& pixels);
    // Centres the map on the point and makes it the only selected one.
    bool showPoint(PointId id);
    void goTo(const QPoint& position);

    // Whether any point of the open database lies in the viewport.
    bool anyPointInView() const;

signals:
    // The graph changed: earlier results may be out of date.
    void searchChanged();

private:
    bool fitTo(const std::optional<QRectF>& bounds, const QSize& pixels);

    WorldMap* m_map;
    PointSearch m_search;
};
