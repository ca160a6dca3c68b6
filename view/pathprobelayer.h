#pragma once

#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <vector>

class RouteAnalyzer;

// The path probe's result. A path is a light band 5 pixels wide between two
// dark rims of 2, which reads over light and dark tiles alike (in a crowded
// view, where the graph is thinned, a plain light band of 3), with light
// arrowheads rimmed in dark along its straight stretches. Band and
// arrowheads are one batch drawn in the line pass, built again only when the
// path or the zoom changes; a frame draws the stretches of it in view, in as
// few calls as they allow, and walks no links. A circle at the start
// and a square at the end are painted with the labels.
//
// With no path, every point reachable from the start gets a light dot in a
// dark rim, also in the line pass: point sprites of one batch, one per
// occupied square of about a dot's size on screen (the first reachable point
// in it), covering the view and a margin of one view all round, laid out by
// tiles of squares. The batch is built again only when the probe changes,
// the zoom changes or the view leaves that area; any other frame draws the
// tiles in view, a call per row of them.
class PathProbeLayer : public MapLayer
{
public:
    // Arrowheads come one per PathArrowSpacing pixels of path, on straight
    // segments at least PathArrowPixels long on screen, each PathArrowSize
    // pixels long and wide (half that in a crowded view).
    static constexpr double PathArrowPixels = 32.0;
    static constexpr double PathArrowSpacing = 160.0;
    static constexpr double PathArrowSize = 16.0;
    static QColor pathColor();
    static QColor rimColor();
    // A reachable point's dot: a light disc of DotRadius pixels, DotRim
    // pixels of rim centred on its edge; one dot per square of
    // DotSquarePixels.
    static constexpr double DotRadius = 5.0;
    static constexpr double DotRim = 2.0;
    static constexpr double DotSquarePixels = 2 * DotRadius;

    // analyzer is not owned and must outlive the layer.
    explicit PathProbeLayer(const RouteAnalyzer* analyzer);
    ~PathProbeLayer() override;

    // The probe changed: the band or the dots are built again in the next
    // frame.
    void invalidate()
    {
        m_dirty = true;
        m_dotsDirty = true;
    }

    // The reachable points' dots as last built (x, y, 0, 0 per dot).
    const GlBatch& dotBatch() const { return m_dots; }

    // The line with every point left out that lies within tolerance of the
    // straight line between the points kept around it; the ends stay.
    static std::vector<QPointF> simplified(const std::vector<QPointF>& line, double tolerance);

    // A stretch of the drawn path: its bounds in world units (with the
    // band's and the arrowheads' reach) and its vertices in the mesh.
    struct Chunk
    {
        QRectF bounds;
        int stripFirst = 0;
        int stripCount = 0;
        int arrowFirst = 0;
        int arrowCount = 0;
    };
    // Vertices (x, y, 0, r, g, b) of the path drawn at pixel world units per
    // screen pixel: first stripVertices vertices of one triangle strip (per
    // stretch the bands side by side, rims before the light band, so that
    // no pixel is filled twice along a stretch), then the arrowheads as
    // triangles; each stretch of up to ChunkPoints drawn points a chunk.
    struct Mesh
    {
        QVector<float> vertices;
        int stripVertices = 0;
        std::vector<Chunk> chunks;
    };
    static constexpr size_t ChunkPoints = 64;
    static Mesh pathMesh(const std::vector<QPointF>& line, double pixel, bool coarse);

    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    void drawPath(const MapFrame& frame);
    void drawDots(const MapFrame& frame);
    void buildDots(const MapFrame& frame);
    void paintEnds(const MapFrame& frame);

    const RouteAnalyzer* m_analyzer;
    bool m_dirty = true;
    double m_multiplier = 0;
    bool m_coarse = false;
    std::vector<Chunk> m_chunks;
    GlBatch m_batch;

    // What the dots were built for: the zoom and the area they cover. The
    // squares' grid starts at square (firstColumn, firstRow) of the world;
    // the dots of tile (x, y) are those from tileStarts[y * tilesX + x] up
    // to the next tile's start.
    bool m_dotsDirty = true;
    double m_dotsMultiplier = 0;
    QRectF m_dotsArea;
    double m_dotsFirstColumn = 0;
    double m_dotsFirstRow = 0;
    size_t m_dotsTilesX = 0;
    size_t m_dotsTilesY = 0;
    std::vector<int> m_dotsTileStarts;
    GlBatch m_dots;
};
