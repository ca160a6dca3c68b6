#include "models/selectionorder.h"

#include "database/gpsdatabase.h"

#include <algorithm>

void SelectionOrder::update(const GpsDatabase* database)
{
    if (!database) {
        m_order.clear();
        return;
    }
    // The selection's ids in ascending order; the points kept from the order
    // before are marked at their places among them, so that the rest follow
    // in that order.
    std::vector<PointId> selected;
    selected.reserve(database->selection().size());
    for (const PointSelection::Entry& entry : database->selection().entries()) {
        if (entry.point)
            selected.push_back(entry.id);
    }
    std::vector<char> kept(selected.size(), 0);
    std::vector<PointId> order;
    order.reserve(selected.size());
    for (PointId id : m_order) {
        const auto at = std::lower_bound(selected.begin(), selected.end(), id);
        if (at == selected.end() || *at != id)
            continue;
        char& mark = kept[size_t(at - selected.begin())];
        if (!mark) {
            mark = 1;
            order.push_back(id);
        }
    }
    for (size_t i = 0; i < selected.size(); ++i) {
        if (!kept[i])
            order.push_back(selected[i]);
    }
    m_order = std::move(order);
}
