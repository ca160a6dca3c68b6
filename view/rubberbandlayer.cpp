/*
 * Keeps one rectangle's outline as GL line vertices and draws it in the line pass. setRect makes
 * no GL calls: it stores the rectangle and marks it dirty. The next sync writes the vertices to
 * the batch and has to run before draw, which skips a band that is hidden or has no buffer yet.
 */
#include "view/rubberbandlayer.h"

#include "view/mapframe.h"

#include <QOpenGLShaderProgram>

namespace {

// Floats per vertex: x, y, 0, then red, green and blue.
constexpr int Stride = 6;
// Two ends for each of four edges, as GL_LINES shares no corners.
constexpr int EdgeVertices = 8;

} // namespace

RubberBandLayer::RubberBandLayer()
    : m_batch(Stride, QOpenGLBuffer::DynamicDraw)
{}

QVector<float> RubberBandLayer::vertices(const QRect& rect)
{
    const auto left = static_cast<float>(rect.left());
    const auto top = static_cast<float>(rect.top());
    const auto right = static_cast<float>(rect.right());
    const auto bottom = static_cast<float>(rect.bottom());
    QVector<float> data;
    data.reserve(EdgeVertices * Stride);
    const auto put = [&data](float x, float y) { data << x << y << 0.0f << 1.0f << 0.0f << 0.0f; };
    put(left, top);
    put(left, bottom);
    put(left, bottom);
    put(right, bottom);
    put(right, bottom);
    put(right, top);
    put(right, top);
    put(left, top);
    return data;
}

void RubberBandLayer::setRect(const QRect& rect)
{
    m_rect = rect;
    m_shown = !rect.isNull();
    // A removed band keeps its last vertices; they are not drawn.
    m_dirty = m_dirty || m_shown;
}

void RubberBandLayer::sync()
{
    if (!m_dirty) {
        return;
    }
    const QVector<float> data = vertices(m_rect);
    if (m_batch.isCreated()) {
        // The vertex count is fixed, so an existing buffer is overwritten in place.
        m_batch.update(0, data.constData(), EdgeVertices);
    } else {
        m_batch.upload(data.constData(), EdgeVertices);
    }
    m_dirty = false;
}

void RubberBandLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Lines || !m_shown || !m_batch.isCreated()) {
        return;
    }
    frame.gl->glLineWidth(frame.pixelRatio);
    frame.lineProgram->bind();
    frame.lineProgram->setUniformValue("matrix", frame.projection);
    m_batch.draw(*frame.gl, GL_LINES);
    frame.lineProgram->release();
}

void RubberBandLayer::releaseGL()
{
    m_batch.release();
    // A visible band needs a new upload at the next sync; a hidden one waits for setRect.
    m_dirty = m_shown;
}
