#pragma once

#include "database/routeids.h"

#include <vector>

class GpsDatabase;

// The order in which the selected points of a database were selected. The
// database only knows which points are selected; after each of its
// selection changes, update() keeps the points still selected in the order
// they had and puts newly selected ones after them, in ascending id.
class SelectionOrder
{
public:
    void update(const GpsDatabase* database);
    void clear() { m_order.clear(); }
    // Oldest first.
    const std::vector<PointId>& order() const { return m_order; }

private:
    std::vector<PointId> m_order;
};
