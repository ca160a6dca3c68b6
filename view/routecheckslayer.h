#pragma once

#include "view/maplayer.h"

class RouteAnalyzer;

// The route checks' findings while the checks run (the checks dock is
// open): a ring round each point and a broad stroke along each link of a
// finding, in its check's colour; painted with the labels.
class RouteChecksLayer : public MapLayer
{
public:
    // analyzer is not owned and must outlive the layer.
    explicit RouteChecksLayer(const RouteAnalyzer* analyzer);

    void draw(const MapFrame& frame, Pass pass) override;

private:
    const RouteAnalyzer* m_analyzer;
};
