#pragma once

#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QRect>
#include <QVector>

// The rubber band of a selection drag: the four edges of a rectangle in
// world units, in red. Moving it rewrites its eight vertices only.
class RubberBandLayer : public MapLayer
{
public:
    RubberBandLayer();

    // The four edges of rect as eight red line vertices.
    static QVector<float> vertices(const QRect& rect);

    // A null rectangle removes the band.
    void setRect(const QRect& rect);
    QRect rect() const { return m_rect; }

    const GlBatch& batch() const { return m_batch; }

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    QRect m_rect;
    bool m_shown = false;
    bool m_dirty = false;
    GlBatch m_batch;
};
