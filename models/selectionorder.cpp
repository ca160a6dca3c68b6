#include "models/selectionorder.h"

#include "database/gpsdatabase.h"

#include <unordered_set>

void SelectionOrder::update(const GpsDatabase* database)
{
    if (!database) {
        m_order.clear();
        return;
    }
    std::vector<PointId> selected;
    for (const auto& point : database->selectedPoints())
        selected.push_back(point->id());
    const std::unordered_set<PointId> now(selected.begin(), selected.end());
    std::vector<PointId> order;
    std::unordered_set<PointId> kept;
    for (PointId id : m_order) {
        if (now.count(id)) {
            order.push_back(id);
            kept.insert(id);
        }
    }
    for (PointId id : selected) {
        if (!kept.count(id))
            order.push_back(id);
    }
    m_order = std::move(order);
}
