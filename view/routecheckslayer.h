#pragma once

#include "view/maplayer.h"

#include <QSize>

#include <cstddef>
#include <vector>

class RouteAnalyzer;
class Viewport;

// The route checks' findings while the checks run (the checks dock is
// open): a ring round each point and a broad stroke along each link of a
// finding, in its check's colour; painted with the labels. A frame looks up
// the marks near the view in the analyzer's index of them, not every mark
// of every finding.
class RouteChecksLayer : public MapLayer
{
public:
    // analyzer is not owned and must outlive the layer.
    explicit RouteChecksLayer(const RouteAnalyzer* analyzer);

    void draw(const MapFrame& frame, Pass pass) override;

    // The positions in the analyzer's marks of those a view of size pixels
    // paints, in the order painted (the marks' own).
    std::vector<std::size_t> marksShown(const Viewport& view, const QSize& size) const;

private:
    const RouteAnalyzer* m_analyzer;
};
