#pragma once

#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QSize>

#include <cstddef>
#include <vector>

class RouteAnalyzer;
class Viewport;

// The route checks' findings while the checks run (the checks dock is
// open): a ring round each point of a finding, drawn in the line pass from
// a batch of point sprites, and a broad stroke along each link, painted
// with the labels, in the check's colour. A frame looks up the marks near
// the view in the analyzer's index of them, not every mark of every
// finding.
class RouteChecksLayer : public MapLayer
{
public:
    // analyzer is not owned and must outlive the layer.
    explicit RouteChecksLayer(const RouteAnalyzer* analyzer);

    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

    // The positions in the analyzer's marks of those a view of size pixels
    // shows, in the marks' order (strokes are painted in it, rings drawn in
    // it check by check).
    std::vector<std::size_t> marksShown(const Viewport& view, const QSize& size) const;

private:
    void drawRings(const MapFrame& frame);
    void paintStrokes(const MapFrame& frame);

    const RouteAnalyzer* m_analyzer;
    // The marks the frame being drawn shows, and its rings, written anew
    // each frame, a run of them per check.
    std::vector<std::size_t> m_shown;
    GlBatch m_rings;
};
