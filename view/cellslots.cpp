#include "view/cellslots.h"

#include "spatial/cellkey.h"

#include <algorithm>

namespace {

// Spare slots a cell of count items gets at a layout.
int spareFor(int count)
{
    return count / 4 + 1;
}

// Below this many wasted slots a new layout is never worth it.
constexpr int MinWaste = 4096;

} // namespace

void CellSlots::layout(const std::vector<std::pair<qint64, qint64>>& items)
{
    clear();
    std::vector<std::pair<qint64, qint64>> sorted = items;
    // Stable: within a cell the given order stays.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    m_items.reserve(sorted.size());
    int slot = 0;
    std::size_t i = 0;
    while (i < sorted.size() && sorted[i].second == NoCell) {
        ++i; // NoCell sorts first; those go to the tail below
    }
    const std::size_t firstInCell = i;
    while (i < sorted.size()) {
        const qint64 key = sorted[i].second;
        std::size_t end = i;
        while (end < sorted.size() && sorted[end].second == key) {
            ++end;
        }
        const int count = static_cast<int>(end - i);
        const int index = static_cast<int>(m_cells.size());
        Cell cell{key, slot, count + spareFor(count), {}};
        for (int k = 0; k < count; ++k) {
            m_items.emplace(sorted[i + k].first, Place{slot + k, index, key});
        }
        for (int k = cell.capacity - 1; k >= count; --k) {
            cell.free.push_back(slot + k);
        }
        slot += cell.capacity;
        m_cells.push_back(std::move(cell));
        i = end;
    }
    m_sortedEnd = slot;
    for (std::size_t k = 0; k < firstInCell; ++k) {
        m_items.emplace(sorted[k].first, Place{slot++, -1, NoCell});
    }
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
    const auto found = m_items.find(id);
    return found == m_items.end() ? -1 : found->second.slot;
}

qint64 CellSlots::cellOf(qint64 id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? NoCell : found->second.key;
}

int CellSlots::insert(qint64 id, qint64 cell)
{
    int index = -1;
    const int slot = takeSlot(cell, &index);
    m_items[id] = Place{slot, index, cell};
    return slot;
}

int CellSlots::remove(qint64 id)
{
    const auto found = m_items.find(id);
    if (found == m_items.end()) {
        return -1;
    }
    const Place place = found->second;
    m_items.erase(found);
    freeSlot(place);
    return place.slot;
}

int CellSlots::move(qint64 id, qint64 cell, int* freedSlot)
{
    *freedSlot = -1;
    const auto found = m_items.find(id);
    if (found == m_items.end()) {
        return insert(id, cell);
    }
    if (found->second.key == cell) {
        return found->second.slot;
    }
    // A tail slot serves any cell: the item stays where it is.
    const int index = cell == NoCell ? -1 : findCell(cell);
    if (found->second.cell < 0 && (index < 0 || m_cells[index].free.empty())) {
        found->second.key = cell;
        return found->second.slot;
    }
    const Place old = found->second;
    int newIndex = -1;
    const int slot = takeSlot(cell, &newIndex);
    found->second = Place{slot, newIndex, cell};
    freeSlot(old);
    *freedSlot = old.slot;
    return slot;
}

std::vector<std::pair<qint64, qint64>> CellSlots::items() const
{
    std::vector<std::pair<int, std::pair<qint64, qint64>>> bySlot;
    bySlot.reserve(m_items.size());
    for (const auto& item : m_items) {
        bySlot.push_back({item.second.slot, {item.first, item.second.key}});
    }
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
