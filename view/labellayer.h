#pragma once

#include "spatial/pointgrid.h"
#include "view/glbatch.h"
#include "view/labelplacer.h"
#include "view/labelwidths.h"
#include "view/maplayer.h"
#include "view/textatlas.h"
#include "world/viewport.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class GpsPoint;
class SelectionLayer;
class WorldMap;

// The names of the route points in view: white, and yellow for selected
// points. With many named points in view only the labels that fit without
// overlapping are drawn; those of selected points always are. Only the named
// points in view are visited, through the world map's grid of named points;
// the selected points come from the selection layer.
//
// The labels are chosen again only when the view, its size or pixel ratio
// changed or the owner reported a change of the points, their names or the
// selection (invalidate()); repeated frames of the same view draw the same
// batch. The texts are drawn in GL, in the texts pass, as quads of one batch
// textured from an atlas of rasterised texts; texts that do not fit into the
// atlas together (many selected points with long names) are left to the
// painter in the labels pass.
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
    // lies in view: every selected one (in ascending id), then others that
    // overlap no label taken before and none of the keepClear rectangles
    // (view pixels). selected lists the selected points (in any place) in
    // ascending id, selectedIds their ids; widths measures the texts in the
    // label font.
    static std::vector<Label> chooseLabels(const PointGrid& grid,
                                           const std::vector<const GpsPoint*>& selected,
                                           const std::vector<qint64>& selectedIds,
                                           const Viewport& view, const QSize& size,
                                           LabelWidths* widths, LabelPlacer* placer,
                                           const std::vector<QRect>& keepClear = {});

    // Something the labels depend on changed: the next frame chooses them
    // again.
    void invalidate() { m_stale = true; }
    // Labels of the last frame that the atlas could not hold, drawn by the
    // painter in the labels pass.
    bool needsPainter() const { return !m_painted.empty(); }
    // How often labels were chosen so far.
    int choiceCount() const { return m_choices; }
    const GlBatch& batch() const { return m_batch; }

    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    // Chooses the labels for frame and writes their quads into the batch.
    void choose(const MapFrame& frame);
    // Appends the two triangles that draw label's text from entry.
    void appendQuad(const Label& label, const TextAtlas::Entry& entry, double pixelRatio);

    const WorldMap* m_worldMap;
    const SelectionLayer* m_selection;
    LabelPlacer m_placer;
    LabelWidths m_widths;
    TextAtlas m_atlas;
    GlBatch m_batch;
    std::vector<float> m_vertices;
    std::vector<Label> m_painted;
    // What the batch was chosen for.
    bool m_stale = true;
    Viewport m_chosenView;
    QSize m_chosenSize;
    double m_chosenRatio = 0.0;
    std::vector<QRect> m_chosenClear;
    int m_choices = 0;
};
