/*
 * Holds the selection as parallel lists of points, ids and vertices in which one index means the
 * same point. setPoints() and movePoint() change only these lists and note what is stale:
 * m_uploadAll for a new selection, an index in m_dirty for a moved point. sync() carries that into
 * m_batch, and draw() reads the batch alone, so a change shows only after the next sync(). The ids
 * have to ascend, because both the merge in setPoints() and the search in indexOf() rely on it.
 */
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
// Vertices whose room stays allocated however small the selection becomes
// (1 MiB).
constexpr int KeptRoom = 65536;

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

void SelectionLayer::setPoints(const std::vector<PointSelection::Entry>& entries,
                               std::vector<qint64>* joined, std::vector<qint64>* left)
{
    // The ids held until now become the old side of the merge below, and m_ids takes over the
    // other buffer, whose contents are overwritten.
    m_previousIds.swap(m_ids);
    // Sized for every entry, holes included, and cut to the points at the
    // end: room there already is not cleared first.
    m_points.resize(entries.size());
    m_ids.resize(entries.size());
    m_data.resize(entries.size() * Stride);
    auto old = m_previousIds.cbegin();
    const auto oldEnd = m_previousIds.cend();
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + PointSelection::PrefetchAhead < entries.size()) {
            __builtin_prefetch(entries[i + PointSelection::PrefetchAhead].point);
        }
        const PointSelection::Entry& entry = entries[i];
        if (!entry.point) {
            continue;
        }
        const qint64 id = entry.id;
        if (joined) {
            // Merges two ascending lists. With old ids 2, 5, 7 and new ids 5, 9: 2 has left, 5
            // stays, then 7 has left and 9 has joined. left is written whenever joined is given,
            // so the two come together.
            while (old != oldEnd && *old < id) {
                left->push_back(*old++);
            }
            if (old != oldEnd && *old == id) {
                ++old;
            } else {
                joined->push_back(id);
            }
        }
        m_points[count] = entry.point;
        m_ids[count] = id;
        putVertex(*entry.point, &m_data[count * Stride]);
        ++count;
    }
    if (left) {
        // Old ids above the last new one were never reached by the walk; for an empty selection
        // that is all of them.
        left->insert(left->end(), old, oldEnd);
    }
    m_points.resize(count);
    m_ids.resize(count);
    m_data.resize(count * Stride);
    Q_ASSERT(std::is_sorted(m_ids.begin(), m_ids.end()));
    // These indices belong to the previous order, and the full upload covers every vertex anyway.
    m_dirty.clear();
    m_uploadAll = true;
}

void SelectionLayer::clear()
{
    std::vector<const GpsPoint*>().swap(m_points);
    std::vector<qint64>().swap(m_ids);
    std::vector<qint64>().swap(m_previousIds);
    std::vector<float>().swap(m_data);
    std::vector<int>().swap(m_dirty);
    m_uploadAll = true;
}

std::ptrdiff_t SelectionLayer::indexOf(qint64 id) const
{
    // For an absent id this finds the next larger one, hence the comparison.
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
    // A point moved twice before a sync() is listed twice, and both updates write its latest
    // vertex.
    m_dirty.push_back(static_cast<int>(index));
}

void SelectionLayer::sync()
{
    const int count = static_cast<int>(m_points.size());
    if (m_uploadAll || !m_batch.isCreated()) {
        // The room there is serves while it is at most twice what is needed
        // or small; a selection that grows gets a quarter more, so that a
        // band pulled wider does not allocate at every release.
        const int room =
            m_batch.capacity() >= count && m_batch.capacity() <= std::max(2 * count, KeptRoom)
                ? m_batch.capacity()
                : count + count / 4;
        // For example, 100000 points that outgrow the batch ask for room for 125000, and 110000
        // later on keep that room.
        m_batch.upload(m_data.data(), count, room);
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
    // m_data is still there, so the next sync() can refill the batch without another setPoints().
    m_uploadAll = true;
}
