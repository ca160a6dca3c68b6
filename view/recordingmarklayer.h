#pragma once

#include "view/digitstrip.h"
#include "view/maplayer.h"

class WorldMap;

// The red "REC" mark and the red frame round the view while a character's
// path is being recorded, with the number of points recorded. Painted with
// the labels; the text comes from one image of its pieces.
class RecordingMarkLayer : public MapLayer
{
public:
    // map is not owned and must outlive the layer.
    explicit RecordingMarkLayer(const WorldMap* map);

    bool isShown() const;
    void draw(const MapFrame& frame, Pass pass) override;

private:
    const WorldMap* m_worldMap;
    DigitStrip m_text;
};
