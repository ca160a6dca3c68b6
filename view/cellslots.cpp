#include "view/cellslots.h"

#include "spatial/cellkey.h"

#include <algorithm>
#include <limits>

namespace {

// Spare slots a cell of count items gets at a layout.
int spareFor(int count)
{
    return count / 4 + 1;
}

// Below this many wasted slots a new layout is never worth it.
constexpr int MinWaste = 4096;

} // namespace

void CellSlots::layout(const std::vector<std::pair<qint64, qint64>>& items,
                       std::vector<int>* itemSlots)
{
    clear();
    const std::size_t count = items.size();
    // The items of a cell, by index into items: sorted by cell key and,
    // within a cell, in the given order. Items of no cell go to the tail.
    std::vector<int> order;
    order.reserve(count);
    int minRow = std::numeric_limits<int>::max();
    int maxRow = std::numeric_limits<int>::min();
    int minColumn = minRow;
    int maxColumn = maxRow;
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 key = items[i].second;
        if (key == NoCell) {
            continue;
        }
        order.push_back(static_cast<int>(i));
        minRow = std::min(minRow, CellKey::row(key));
        maxRow = std::max(maxRow, CellKey::row(key));
        minColumn = std::min(minColumn, CellKey::column(key));
        maxColumn = std::max(maxColumn, CellKey::column(key));
    }
    const double columns = order.empty() ? 0.0 : double(maxColumn) - minColumn + 1.0;
    const double span = order.empty() ? 0.0 : (double(maxRow) - minRow + 1.0) * columns;
    if (span <= 4.0 * double(order.size()) + 4096.0) {
        // A counting sort over the cells of the covered area, which keys
        // sort row by row: linear, and stable.
        const auto cellIndex = [&](qint64 key) {
            return static_cast<std::size_t>((qint64(CellKey::row(key)) - minRow) * qint64(columns)
                                            + (qint64(CellKey::column(key)) - minColumn));
        };
        std::vector<int> starts(static_cast<std::size_t>(span) + 1, 0);
        for (int i : order) {
            ++starts[cellIndex(items[std::size_t(i)].second) + 1];
        }
        for (std::size_t c = 1; c < starts.size(); ++c) {
            starts[c] += starts[c - 1];
        }
        std::vector<int> sorted(order.size());
        for (int i : order) {
            sorted[std::size_t(starts[cellIndex(items[std::size_t(i)].second)]++)] = i;
        }
        order.swap(sorted);
    } else {
        std::stable_sort(order.begin(), order.end(), [&items](int a, int b) {
            return items[std::size_t(a)].second < items[std::size_t(b)].second;
        });
    }

    if (itemSlots) {
        itemSlots->assign(count, -1);
    }
    std::vector<qint64> ids(count);
    std::vector<Place> places(count);
    int slot = 0;
    std::size_t i = 0;
    while (i < order.size()) {
        const qint64 key = items[std::size_t(order[i])].second;
        std::size_t end = i;
        while (end < order.size() && items[std::size_t(order[end])].second == key) {
            ++end;
        }
        const int inCell = static_cast<int>(end - i);
        const int index = static_cast<int>(m_cells.size());
        Cell cell{key, slot, inCell + spareFor(inCell), {}};
        for (int k = 0; k < inCell; ++k) {
            const std::size_t item = std::size_t(order[i + std::size_t(k)]);
            ids[item] = items[item].first;
            places[item] = Place{slot + k, index, key};
            if (itemSlots) {
                (*itemSlots)[item] = slot + k;
            }
        }
        cell.free.reserve(std::size_t(cell.capacity - inCell));
        for (int k = cell.capacity - 1; k >= inCell; --k) {
            cell.free.push_back(slot + k);
        }
        slot += cell.capacity;
        m_cells.push_back(std::move(cell));
        i = end;
    }
    m_sortedEnd = slot;
    for (std::size_t item = 0; item < count; ++item) {
        if (items[item].second == NoCell) {
            ids[item] = items[item].first;
            places[item] = Place{slot, -1, NoCell};
            if (itemSlots) {
                (*itemSlots)[item] = slot;
            }
            ++slot;
        }
    }
    m_items.assign(std::move(ids), std::move(places));
    m_slotCount = slot;
    m_tailAtLayout = m_slotCount - m_sortedEnd;
    if (!m_cells.empty()) {
        m_minRow = CellKey::row(m_cells.front().key);
        m_maxRow = CellKey::row(m_cells.back().key);
    }
}

void CellSlots::clear()
{
    m_cells.clear();
    m_items.clear();
    m_tailFree.clear();
    m_sortedEnd = 0;
    m_slotCount = 0;
    m_tailAtLayout = 0;
    m_minRow = 0;
    m_maxRow = -1;
}

int CellSlots::slotOf(qint64 id) const
{
    const Place* found = m_items.find(id);
    return found ? found->slot : -1;
}

int CellSlots::slotOfAscending(qint64 id, std::size_t* cursor) const
{
    const Place* found = m_items.findAscending(id, cursor);
    return found ? found->slot : -1;
}

qint64 CellSlots::cellOf(qint64 id) const
{
    const Place* found = m_items.find(id);
    return found ? found->key : NoCell;
}

int CellSlots::insert(qint64 id, qint64 cell)
{
    int index = -1;
    const int slot = takeSlot(cell, &index);
    m_items.set(id, Place{slot, index, cell});
    return slot;
}

int CellSlots::remove(qint64 id)
{
    const Place* found = m_items.find(id);
    if (!found) {
        return -1;
    }
    const Place place = *found;
    m_items.erase(id);
    freeSlot(place);
    return place.slot;
}

int CellSlots::move(qint64 id, qint64 cell, int* freedSlot)
{
    *freedSlot = -1;
    Place* found = m_items.find(id);
    if (!found) {
        return insert(id, cell);
    }
    if (found->key == cell) {
        return found->slot;
    }
    // A tail slot serves any cell: the item stays where it is.
    const int index = cell == NoCell ? -1 : findCell(cell);
    if (found->cell < 0 && (index < 0 || m_cells[index].free.empty())) {
        found->key = cell;
        return found->slot;
    }
    const Place old = *found;
    int newIndex = -1;
    const int slot = takeSlot(cell, &newIndex);
    *found = Place{slot, newIndex, cell};
    freeSlot(old);
    *freedSlot = old.slot;
    return slot;
}

std::vector<std::pair<qint64, qint64>> CellSlots::items() const
{
    std::vector<std::pair<int, std::pair<qint64, qint64>>> bySlot;
    bySlot.reserve(m_items.size());
    m_items.forEach([&bySlot](qint64 id, const Place& place) {
        bySlot.push_back({place.slot, {id, place.key}});
    });
    std::sort(bySlot.begin(), bySlot.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<qint64, qint64>> result;
    result.reserve(bySlot.size());
    for (const auto& entry : bySlot) {
        result.push_back(entry.second);
    }
    return result;
}

bool CellSlots::wantsLayout() const
{
    const int tailGrowth = (m_slotCount - m_sortedEnd) - m_tailAtLayout;
    const int empty = m_slotCount - itemCount();
    const int items = itemCount();
    return tailGrowth > std::max(MinWaste, items / 8) || empty > std::max(MinWaste, items);
}

void CellSlots::visibleRanges(int c0, int r0, int c1, int r1, std::vector<Range>* ranges) const
{
    ranges->clear();
    const auto add = [ranges](int first, int end) {
        if (end <= first) {
            return;
        }
        if (!ranges->empty() && ranges->back().first + ranges->back().count == first) {
            ranges->back().count += end - first;
        } else {
            ranges->push_back(Range{first, end - first});
        }
    };
    if (c0 <= c1) {
        const int firstRow = std::max(r0, m_minRow);
        const int lastRow = std::min(r1, m_maxRow);
        const auto byKey = [](const Cell& cell, qint64 key) { return cell.key < key; };
        for (int row = firstRow; row <= lastRow; ++row) {
            const auto begin =
                std::lower_bound(m_cells.begin(), m_cells.end(), CellKey::make(c0, row), byKey);
            const auto end =
                std::lower_bound(begin, m_cells.end(), CellKey::make(c1, row) + 1, byKey);
            if (begin != end) {
                const Cell& last = *(end - 1);
                add(begin->first, last.first + last.capacity);
            }
        }
    }
    add(m_sortedEnd, m_slotCount);
}

int CellSlots::takeSlot(qint64 cell, int* cellIndex)
{
    *cellIndex = -1;
    if (cell != NoCell) {
        const int index = findCell(cell);
        if (index >= 0 && !m_cells[index].free.empty()) {
            const int slot = m_cells[index].free.back();
            m_cells[index].free.pop_back();
            *cellIndex = index;
            return slot;
        }
    }
    if (!m_tailFree.empty()) {
        const int slot = m_tailFree.back();
        m_tailFree.pop_back();
        return slot;
    }
    return m_slotCount++;
}

void CellSlots::freeSlot(const Place& place)
{
    if (place.cell >= 0) {
        m_cells[place.cell].free.push_back(place.slot);
    } else {
        m_tailFree.push_back(place.slot);
    }
}

int CellSlots::findCell(qint64 key) const
{
    const auto found =
        std::lower_bound(m_cells.begin(), m_cells.end(), key,
                         [](const Cell& cell, qint64 wanted) { return cell.key < wanted; });
    if (found == m_cells.end() || found->key != key) {
        return -1;
    }
    return static_cast<int>(found - m_cells.begin());
}
