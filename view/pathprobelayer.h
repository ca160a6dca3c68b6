#pragma once

#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QColor>
#include <QPointF>
#include <QVector>

#include <vector>

class RouteAnalyzer;

// The path probe's result. A path is a light band 5 pixels wide between two
// dark rims of 2, which reads over light and dark tiles alike (in a crowded
// view, where the graph is thinned, a plain light band of 3), drawn in the
// line pass from one batch of triangles (built again when the path or the
// zoom changes), with arrowheads along links at least PathArrowPixels long,
// a circle at the start and a square at the end painted with the labels.
// With no path, every point reachable from the start gets a light dot.
class PathProbeLayer : public MapLayer
{
public:
    static constexpr double PathArrowPixels = 32.0;
    static QColor pathColor();
    static QColor rimColor();

    // analyzer is not owned and must outlive the layer.
    explicit PathProbeLayer(const RouteAnalyzer* analyzer);

    // The probe changed: the band is built again in the next frame.
    void invalidate() { m_dirty = true; }

    // The band as triangles (x, y, 0, r, g, b per vertex): per segment the
    // band from inner to outer world units off its middle on both sides
    // (one band across the middle for inner 0), lengthened by outer at both
    // ends so that bends stay closed.
    static QVector<float> bandVertices(const std::vector<QPointF>& line, double inner, double outer,
                                       const QColor& color);

    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    void drawBand(const MapFrame& frame);
    void paintMarks(const MapFrame& frame);

    const RouteAnalyzer* m_analyzer;
    bool m_dirty = true;
    double m_multiplier = 0;
    bool m_coarse = false;
    GlBatch m_batch;
};
