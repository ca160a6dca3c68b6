#pragma once

#include "spatial/pointgrid.h"
#include "view/labelplacer.h"
#include "view/maplayer.h"
#include "world/viewport.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class GpsPoint;
class QFontMetrics;
class SelectionLayer;
class WorldMap;

// The names of the route points in view, drawn with a painter: white, and
// yellow for selected points. With many named points in view only the
// labels that fit without overlapping are drawn; those of selected points
// always are. Only the named points in view are visited, through the world
// map's grid of named points; the selected points come from the selection
// layer.
class LabelLayer : public MapLayer
{
public:
    struct Label
    {
        // Where the text's baseline starts, in view pixels.
        QPoint baseline;
        // The text's box on screen.
        QRect box;
        QString text;
        bool selected;
    };

    // map and selection are not owned and must outlive the layer.
    LabelLayer(const WorldMap* map, const SelectionLayer* selection);

    // The font of point and character labels.
    static QFont labelFont();
    // Where a label's baseline starts for a point at the rounded world
    // position: 5 pixels left of and 10 above the pixel that shows it.
    static QPoint anchor(const QPoint& position, const Viewport& view);

    // The labels to draw for the named points of grid whose rounded position
    // lies in view: every selected one, then others that overlap no label
    // taken before. selected lists the selected points (in any place).
    static std::vector<Label> chooseLabels(const PointGrid& grid,
                                           const std::vector<const GpsPoint*>& selected,
                                           const Viewport& view, const QSize& size,
                                           const QFontMetrics& metrics, LabelPlacer* placer);

    void draw(const MapFrame& frame, Pass pass) override;

private:
    const WorldMap* m_worldMap;
    const SelectionLayer* m_selection;
    LabelPlacer m_placer;
};
