/*
 * Assigns each item, an id with a grid cell, a slot number such that the items of neighbouring
 * cells in a row lie close together and a view can be covered by a few slot ranges. layout orders
 * everything at once: first a sorted part, where each cell has its items and some spare slots,
 * then a tail for items without a cell. Later insert, move and remove work on single slots, using
 * a cell's spares first and the tail when there are none. As the tail and the gaps grow,
 * wantsLayout reports that a new layout pays off; items gives the list for it.
 */
#include "view/cellslots.h"

#include "parallel/threadsplit.h"
#include "spatial/cellkey.h"

#include <algorithm>
#include <limits>

namespace {

// Spare slots a cell of count items gets at a layout.
int spareFor(int count)
{
    // At least one spare, even for a small cell: 1 item gets 1, 4 items get 2, 10 items get 3.
    return count / 4 + 1;
}

// Below this many wasted slots a new layout is never worth it.
constexpr int MinWaste = 4096;

} // namespace

// Runs in passes over the same division of items into parts: the extent of the cells, the sort,
// the room of each cell, then the placing. Within a pass each part writes only its own elements,
// so no locks are needed. The resulting slots do not depend on the number of parts. slotItems may
// be null; otherwise it receives the index of the item in each slot, or -1.
void CellSlots::layout(const std::vector<std::pair<qint64, qint64>>& items, SlotArray* slotItems,
                       int parts)
{
    clear();
    const std::size_t count = items.size();
    // No more parts than items, but at least one: 8 parts for 3 items become 3, and an empty list
    // still runs as a single part.
    parts = std::max(1, std::min(parts, static_cast<int>(std::min<std::size_t>(count, 1 << 16))));
    const auto begin = [count, parts](int part) {
        return ThreadSplit::partBegin(count, parts, part);
    };

    // Each part of items: the extent of its cells and how many of its items
    // have a cell; the others go to the tail, in the order given.
    struct Extent
    {
        int minRow = std::numeric_limits<int>::max();
        int maxRow = std::numeric_limits<int>::min();
        int minColumn = std::numeric_limits<int>::max();
        int maxColumn = std::numeric_limits<int>::min();
        std::size_t inCells = 0;
    };
    std::vector<Extent> extents(static_cast<std::size_t>(parts));
    ThreadSplit::run(parts, [&](int part) {
        Extent& e = extents[std::size_t(part)];
        for (std::size_t i = begin(part), end = begin(part + 1); i < end; ++i) {
            const qint64 key = items[i].second;
            if (key == NoCell) {
                continue;
            }
            ++e.inCells;
            e.minRow = std::min(e.minRow, CellKey::row(key));
            e.maxRow = std::max(e.maxRow, CellKey::row(key));
            e.minColumn = std::min(e.minColumn, CellKey::column(key));
            e.maxColumn = std::max(e.maxColumn, CellKey::column(key));
        }
    });
    // A part without any cell keeps its inverted limits, which leave the minimum and maximum here
    // unchanged.
    Extent all;
    for (const Extent& e : extents) {
        all.inCells += e.inCells;
        all.minRow = std::min(all.minRow, e.minRow);
        all.maxRow = std::max(all.maxRow, e.maxRow);
        all.minColumn = std::min(all.minColumn, e.minColumn);
        all.maxColumn = std::max(all.maxColumn, e.maxColumn);
    }

    // The items of a cell, by index into items: sorted by cell key and,
    // within a cell, in the given order; one group per cell.
    struct Group
    {
        qint64 key;
        std::size_t first;
        int count;
    };
    std::vector<int> order(all.inCells);
    std::vector<Group> groups;
    // Computed in double because the difference of two int coordinates, and the product of rows
    // and columns, can exceed the integer range. Without cells the span is 0, and the counting
    // branch makes no groups.
    const double columns = all.inCells == 0 ? 0.0 : double(all.maxColumn) - all.minColumn + 1.0;
    const double span = all.inCells == 0 ? 0.0 : (double(all.maxRow) - all.minRow + 1.0) * columns;
    // Limits the counting arrays, one per part with an entry per covered cell. For 1000 items the
    // limit is 8096 cells: 80 rows of 100 columns are counted, while 100 rows of 100 go to the
    // comparison sort.
    if (span <= 4.0 * double(all.inCells) + 4096.0) {
        // A counting sort over the cells of the covered area, which keys
        // sort row by row: linear, and stable. Each part counts its own
        // items per cell; a part's items of a cell follow those of the
        // parts before it.
        const auto cellIndex = [&](qint64 key) {
            // Row by row from the corner of the extent. With minRow 2, minColumn 5 and 10 columns,
            // row 3 and column 7 give 1 * 10 + 2 = 12.
            return static_cast<std::size_t>((qint64(CellKey::row(key)) - all.minRow)
                                                * qint64(columns)
                                            + (qint64(CellKey::column(key)) - all.minColumn));
        };
        const auto cells = static_cast<std::size_t>(span);
        std::vector<std::vector<int>> next(static_cast<std::size_t>(parts));
        ThreadSplit::run(parts, [&](int part) {
            std::vector<int>& counts = next[std::size_t(part)];
            counts.assign(cells, 0);
            for (std::size_t i = begin(part), end = begin(part + 1); i < end; ++i) {
                if (items[i].second != NoCell) {
                    ++counts[cellIndex(items[i].second)];
                }
            }
        });
        // Turns each count into the position where that part starts writing the cell's items. If a
        // cell starts at 10 and has 2 items in part 0 and 3 in part 1, the parts start at 10 and
        // 12, and the next cell at 15.
        int position = 0;
        for (std::size_t c = 0; c < cells; ++c) {
            const int first = position;
            for (std::vector<int>& counts : next) {
                const int inPart = counts[c];
                counts[c] = position;
                position += inPart;
            }
            if (position > first) {
                // The inverse of cellIndex, recovering the cell's row and column from its number.
                const auto row = static_cast<int>(qint64(c) / qint64(columns) + all.minRow);
                const auto column = static_cast<int>(qint64(c) % qint64(columns) + all.minColumn);
                groups.push_back(
                    Group{CellKey::make(column, row), std::size_t(first), position - first});
            }
        }
        // Must divide the items as the counting pass did, because each part has exactly as many
        // positions reserved as it counted. Going through them in order keeps the sort stable.
        ThreadSplit::run(parts, [&](int part) {
            std::vector<int>& counts = next[std::size_t(part)];
            for (std::size_t i = begin(part), end = begin(part + 1); i < end; ++i) {
                if (items[i].second != NoCell) {
                    order[std::size_t(counts[cellIndex(items[i].second)]++)] = static_cast<int>(i);
                }
            }
        });
    } else {
        // For widely scattered cells: sorts the indexes by key, stably, so that this branch gives
        // the same order as the counting sort.
        std::size_t k = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i].second != NoCell) {
                order[k++] = static_cast<int>(i);
            }
        }
        std::stable_sort(order.begin(), order.end(), [&items](int a, int b) {
            return items[std::size_t(a)].second < items[std::size_t(b)].second;
        });
        std::size_t i = 0;
        // Each run of equal keys becomes a group. Groups ascend by key in both branches, which the
        // binary searches over m_cells rely on.
        while (i < order.size()) {
            const qint64 key = items[std::size_t(order[i])].second;
            std::size_t end = i;
            while (end < order.size() && items[std::size_t(order[end])].second == key) {
                ++end;
            }
            groups.push_back(Group{key, i, static_cast<int>(end - i)});
            i = end;
        }
    }

    // Every cell's room: its items and some spare slots, cell after cell.
    m_cells.reserve(groups.size());
    int slot = 0;
    for (const Group& group : groups) {
        // A first cell with 5 items gets capacity 7: its items take slots 0 to 4, slots 5 and 6
        // are spare, and the next cell starts at 7.
        Cell cell{group.key, slot, group.count + spareFor(group.count), {}};
        cell.free.reserve(std::size_t(cell.capacity - group.count));
        // Pushed from the highest slot down, so that takeSlot, which pops from the back, hands out
        // the lowest spare first.
        for (int k = cell.capacity - 1; k >= group.count; --k) {
            cell.free.push_back(slot + k);
        }
        slot += cell.capacity;
        m_cells.push_back(std::move(cell));
    }
    m_sortedEnd = slot;

    // The tail: part by part, in the order given.
    std::vector<int> tailStarts(static_cast<std::size_t>(parts));
    int tail = m_sortedEnd;
    // The starts are fixed before the parallel pass so that each part can fill its stretch alone.
    // With m_sortedEnd 20 and tails of 3 and 2 items, the parts start at 20 and 23, and the slots
    // end at 25.
    for (int part = 0; part < parts; ++part) {
        tailStarts[std::size_t(part)] = tail;
        tail +=
            static_cast<int>(begin(part + 1) - begin(part) - extents[std::size_t(part)].inCells);
    }
    // Every slot is given its item, or -1, below.
    if (slotItems) {
        slotItems->resize(static_cast<std::size_t>(tail));
    }
    SlotIndex::IdArray ids(count);
    SlotIndex::PlaceArray places(count);
    // Each part places a share of the sorted items (the last item of a cell
    // marks the cell's spare slots), then its items of the tail.
    ThreadSplit::run(parts, [&](int part) {
        // The sorted items are divided anew here, as their number differs from that of all items;
        // one cell can therefore be split between two parts.
        const std::size_t from = ThreadSplit::partBegin(order.size(), parts, part);
        const std::size_t to = ThreadSplit::partBegin(order.size(), parts, part + 1);
        // The group after the one that holds item k of order.
        auto after = std::upper_bound(groups.begin(), groups.end(), from,
                                      [](std::size_t at, const Group& g) { return at < g.first; });
        for (std::size_t k = from; k < to; ++k) {
            while (after != groups.end() && k >= after->first) {
                ++after;
            }
            const Group& g = *(after - 1);
            // m_cells was filled in the order of groups, so a group's index is also its cell's
            // index.
            const auto cell = static_cast<std::size_t>(&g - groups.data());
            const int at = m_cells[cell].first + static_cast<int>(k - g.first);
            const auto item = std::size_t(order[k]);
            ids[item] = items[item].first;
            places[item] = Place{at, static_cast<int>(cell), g.key};
            if (slotItems) {
                (*slotItems)[std::size_t(at)] = static_cast<int>(item);
                // Only one part holds the last item of a cell, so the spare slots are written once
                // even when the cell is split.
                if (k + 1 == g.first + std::size_t(g.count)) {
                    const Cell& room = m_cells[cell];
                    std::fill(slotItems->begin() + room.first + g.count,
                              slotItems->begin() + room.first + room.capacity, -1);
                }
            }
        }
        // Back to the division of items that tailStarts was counted with; the order within the
        // tail is that of items.
        int at = tailStarts[std::size_t(part)];
        for (std::size_t item = begin(part), end = begin(part + 1); item < end; ++item) {
            if (items[item].second == NoCell) {
                ids[item] = items[item].first;
                places[item] = Place{at, -1, NoCell};
                if (slotItems) {
                    (*slotItems)[std::size_t(at)] = static_cast<int>(item);
                }
                ++at;
            }
        }
    });
    m_items.assign(std::move(ids), std::move(places));
    m_slotCount = tail;
    // Kept so that wantsLayout measures only what the tail gains from now on, not the items that
    // had no cell to begin with.
    m_tailAtLayout = m_slotCount - m_sortedEnd;
    // The cells ascend row by row, so the first and last give the row limits. Without cells the
    // empty range set by clear stays.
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
    // A first row of 0 and a last row of -1 form an empty range, so visibleRanges visits no row.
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

// An item in the tail still reports the cell it belongs to. NoCell means either an item without a
// cell or an unknown id.
qint64 CellSlots::cellOf(qint64 id) const
{
    const Place* found = m_items.find(id);
    return found ? found->key : NoCell;
}

// For an id that has no slot yet: an earlier slot would not be freed here, which is what move
// does.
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
    // Copied first, because the entry found points to is gone after the erase and its slot is
    // still needed.
    const Place place = *found;
    m_items.erase(id);
    freeSlot(place);
    return place.slot;
}

// Returns the item's slot after the move. freedSlot receives the slot it left, or -1 if it left
// none: the id was new, the cell is the same, or the item could stay in the tail.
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
    // Only the recorded cell changes. An item in the tail moves only when its new cell has a spare
    // slot, which brings it back into the sorted part.
    if (found->cell < 0 && (index < 0 || m_cells[index].free.empty())) {
        found->key = cell;
        return found->slot;
    }
    // The old place is copied before it is overwritten, and its slot is freed only after the new
    // one is taken, so the two always differ.
    const Place old = *found;
    int newIndex = -1;
    const int slot = takeSlot(cell, &newIndex);
    *found = Place{slot, newIndex, cell};
    freeSlot(old);
    *freedSlot = old.slot;
    return slot;
}

// Lists ids with their cells in slot order, in the form layout takes. Items waiting in the tail
// carry their cell, so a layout of this list puts them into it, and items already in order stay
// so.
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

// With 100000 items, it takes a tail grown by more than 12500 slots or more than 100000 empty
// ones; with 10000 items, more than 4096 or 10000. Spare slots count as empty, but a layout gives
// a cell no more of them than it has items, so a fresh layout does not ask for another.
bool CellSlots::wantsLayout() const
{
    const int tailGrowth = (m_slotCount - m_sortedEnd) - m_tailAtLayout;
    const int empty = m_slotCount - itemCount();
    const int items = itemCount();
    return tailGrowth > std::max(MinWaste, items / 8) || empty > std::max(MinWaste, items);
}

// Fills ranges with the slots to go through for columns c0 to c1 and rows r0 to r1, both ends
// included. The ranges also cover empty slots and, through the tail, items of other cells.
void CellSlots::visibleRanges(int c0, int r0, int c1, int r1, std::vector<Range>* ranges) const
{
    ranges->clear();
    const auto add = [ranges](int first, int end) {
        if (end <= first) {
            return;
        }
        // A range that starts where the last one ends extends it: slots 0 to 6 and 7 to 12 become
        // one range of 13.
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
        // The cells of one row are neighbours in m_cells, so two binary searches find their
        // stretch; the + 1 on the second key includes column c1.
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
    // The tail is added for every view, since its items can belong to any cell.
    add(m_sortedEnd, m_slotCount);
}

// Tries a spare slot of the cell, then a freed tail slot, then a new slot at the end, the only
// case that raises m_slotCount. cellIndex stays -1 for a slot in the tail.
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
    // The slot returns to the list of the part it lies in. The cell index stays valid because
    // m_cells changes only in layout and clear.
    if (place.cell >= 0) {
        m_cells[place.cell].free.push_back(place.slot);
    } else {
        m_tailFree.push_back(place.slot);
    }
}

// Only cells that had items at the last layout are found; for others the result is -1, and their
// items go to the tail.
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
