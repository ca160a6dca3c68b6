#include "view/selectionlayer.h"

#include "database/gpspoint.h"
#include "view/mapframe.h"

#include <QOpenGLShaderProgram>

#include <algorithm>

namespace {

constexpr int Stride = 4;
constexpr float SelectedPoint = 1.0f;
constexpr float MarkerSize = 16.0f;
constexpr float DotSize = 5.0f;

void putVertex(const GpsPoint& point, float* out)
{
    out[0] = point.position().x();
    out[1] = point.position().y();
    out[2] = 0.0f;
    out[3] = SelectedPoint;
}

} // namespace

SelectionLayer::SelectionLayer()
    : m_batch(Stride, QOpenGLBuffer::DynamicDraw)
{}

void SelectionLayer::setPoints(std::vector<const GpsPoint*> points)
{
    m_points = std::move(points);
    m_ids.resize(m_points.size());
    m_data.resize(m_points.size() * Stride);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        m_ids[i] = m_points[i]->id();
        putVertex(*m_points[i], &m_data[i * Stride]);
    }
    Q_ASSERT(std::is_sorted(m_ids.begin(), m_ids.end()));
    m_dirty.clear();
    m_uploadAll = true;
}

std::ptrdiff_t SelectionLayer::indexOf(qint64 id) const
{
    const auto found = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return found != m_ids.end() && *found == id ? found - m_ids.begin() : -1;
}

void SelectionLayer::movePoint(const GpsPoint& point)
{
    const std::ptrdiff_t index = indexOf(point.id());
    if (index < 0) {
        return;
    }
    putVertex(point, &m_data[static_cast<std::size_t>(index) * Stride]);
    m_dirty.push_back(static_cast<int>(index));
}

void SelectionLayer::sync()
{
    const int count = static_cast<int>(m_points.size());
    if (m_uploadAll || !m_batch.isCreated()) {
        m_batch.upload(m_data.data(), count);
    } else {
        for (int index : m_dirty) {
            m_batch.update(index, &m_data[static_cast<std::size_t>(index) * Stride], 1);
        }
    }
    m_dirty.clear();
    m_uploadAll = false;
}

void SelectionLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Markers || m_batch.isEmpty()) {
        return;
    }
    frame.setPointSize((frame.coarse ? DotSize : MarkerSize) * frame.pixelRatio);
    frame.pointProgram->bind();
    frame.pointProgram->setUniformValue("matrix", frame.projection);
    m_batch.draw(*frame.gl, GL_POINTS);
    frame.pointProgram->release();
}

void SelectionLayer::releaseGL()
{
    m_batch.release();
    m_uploadAll = true;
}
