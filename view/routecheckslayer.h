#pragma once

#include "spatial/segmentgrid.h"
#include "spatial/spatialgrid.h"
#include "view/maplayer.h"

#include <QSize>
#include <QtGlobal>

#include <vector>

class RouteAnalyzer;
class Viewport;

// The route checks' findings while the checks run (the checks dock is
// open): a ring round each point and a broad stroke along each link of a
// finding, in its check's colour; painted with the labels. The marks are
// kept in a grid of points and a grid of segments, made anew when the
// findings change, so that a frame visits the marks near the view, not
// every mark of every finding.
class RouteChecksLayer : public MapLayer
{
public:
    // analyzer is not owned and must outlive the layer.
    explicit RouteChecksLayer(const RouteAnalyzer* analyzer);

    void draw(const MapFrame& frame, Pass pass) override;

    // The positions in the analyzer's marks of those a view of size pixels
    // paints, in the order painted (the marks' own).
    std::vector<size_t> marksShown(const Viewport& view, const QSize& size);

private:
    void index();

    const RouteAnalyzer* m_analyzer;
    // The marks the grids hold, by the analyzer's serial number.
    quint64 m_indexed = 0;
    bool m_hasIndex = false;
    SpatialGrid<quint8> m_points;
    SegmentGrid<> m_links;
};
