#pragma once

#include "view/slotindex.h"

#include <QtGlobal>

#include <limits>
#include <utility>
#include <vector>

// Places the items of a layer (points, links) into the slots of a vertex
// buffer so that the items of one grid cell sit side by side: a frame then
// draws the cells in view as a few runs of slots instead of the whole
// buffer. A full layout sorts the items by cell (see CellKey) and gives every
// cell some spare slots; later items go into a spare slot of their cell, or,
// when there is none, into the tail behind the sorted part, which is always
// drawn. Items of no cell (CellSlots::NoCell) live in the tail from the
// start. A freed slot is reused by the next item of its cell. When the tail
// has grown or too many slots stand empty, wantsLayout() asks for a new
// layout. Plain code; the caller keeps the vertices and hides freed slots.
class CellSlots
{
public:
    // The cell of items that are drawn in every frame.
    static constexpr qint64 NoCell = std::numeric_limits<qint64>::min();

    struct Range
    {
        int first;
        int count;
    };

    // Places items (id, cell key), sorted by cell and, within a cell, in
    // the order given; replaces everything placed before. slotItems, when
    // given, receives for every slot the index into items of the item
    // placed there, or -1 for a spare slot. Takes time
    // linear in the number of items for cells spread over an area of up to
    // a few times as many cells. The work is split over up to parts
    // threads (see ThreadSplit); the layout is the same for any number.
    using SlotArray = std::vector<int, UninitializedAllocator<int>>;
    void layout(const std::vector<std::pair<qint64, qint64>>& items, SlotArray* slotItems = nullptr,
                int parts = 1);
    void clear();

    int slotOf(qint64 id) const;
    // slotOf() for ids asked for in ascending order (see
    // SlotIndex::findAscending; cursor starts at 0).
    int slotOfAscending(qint64 id, std::size_t* cursor) const;
    // The cell the item was placed for; NoCell also for unknown ids.
    qint64 cellOf(qint64 id) const;

    // Places a new item and returns its slot (possibly past slotCount()
    // before the call: the tail grew by one).
    int insert(qint64 id, qint64 cell);
    // Frees the item's slot and returns it; -1 when the id is unknown.
    int remove(qint64 id);
    // Gives the item another cell. Returns its slot afterwards; freedSlot
    // receives the slot given up, or -1 when the item kept its slot.
    int move(qint64 id, qint64 cell, int* freedSlot);

    // Every item and its cell, in slot order: what a new layout with the
    // same cells needs.
    std::vector<std::pair<qint64, qint64>> items() const;

    // Slots in use by the buffer: the sorted part and the tail.
    int slotCount() const { return m_slotCount; }
    int itemCount() const { return static_cast<int>(m_items.size()); }
    // True when a new layout would save a good share of the slots drawn.
    bool wantsLayout() const;

    // The runs of slots that hold the items of the cells from column c0 to
    // c1 and row r0 to r1, and the tail; ascending, adjacent runs merged.
    void visibleRanges(int c0, int r0, int c1, int r1, std::vector<Range>* ranges) const;

private:
    struct Cell
    {
        qint64 key;
        int first;
        int capacity;
        std::vector<int> free;
    };
    using Place = SlotIndex::Place;

    int takeSlot(qint64 cell, int* cellIndex);
    void freeSlot(const Place& place);
    int findCell(qint64 key) const;

    std::vector<Cell> m_cells; // sorted by key
    // Place::cell indexes m_cells.
    SlotIndex m_items;
    std::vector<int> m_tailFree;
    int m_sortedEnd = 0;
    int m_slotCount = 0;
    // The tail's size right after the last layout.
    int m_tailAtLayout = 0;
    int m_minRow = 0;
    int m_maxRow = -1;
};
