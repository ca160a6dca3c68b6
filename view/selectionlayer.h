#pragma once

#include "database/pointselection.h"
#include "view/glbatch.h"
#include "view/maplayer.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

class GpsPoint;

// The selected route points, drawn as markers with a pink ring over the
// graph's markers. Changing the selection uploads only this layer's batch;
// a selected point that moves rewrites its one vertex.
class SelectionLayer : public MapLayer
{
public:
    SelectionLayer();

    // The selected points in ascending id, the order their markers are
    // drawn in: the points of entries, holes left out. They stay owned by
    // the database and are dropped here before they are freed. When joined
    // and left are given, they receive the ids, ascending, that are new
    // here and those that are no longer, found in the same walk.
    void setPoints(const std::vector<PointSelection::Entry>& entries,
                   std::vector<qint64>* joined = nullptr, std::vector<qint64>* left = nullptr);
    // No points, and the memory of the lists given back.
    void clear();
    // A selected point moved; other points are ignored.
    void movePoint(const GpsPoint& point);
    const std::vector<const GpsPoint*>& points() const { return m_points; }
    bool contains(qint64 id) const { return indexOf(id) >= 0; }
    // The ids of the points set last, ascending: they stay readable after
    // the points themselves are gone.
    const std::vector<qint64>& ids() const { return m_ids; }

    const GlBatch& batch() const { return m_batch; }

    void sync() override;
    void draw(const MapFrame& frame, Pass pass) override;
    void releaseGL() override;

private:
    std::ptrdiff_t indexOf(qint64 id) const;

    std::vector<const GpsPoint*> m_points;
    std::vector<qint64> m_ids;
    // The ids before the last setPoints, kept for their storage.
    std::vector<qint64> m_previousIds;
    std::vector<float> m_data;
    std::vector<int> m_dirty;
    bool m_uploadAll = true;
    GlBatch m_batch;
};
