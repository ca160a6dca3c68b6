#pragma once

#include "spatial/cellkey.h"

#include <QRect>
#include <QRectF>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

// A uniform grid over world coordinates that finds entries by position: the
// ones inside a rectangle, the ones near a point and the nearest one. Each
// entry has a unique id, a float position and a value of type T (a pointer
// to the object, say). Positions count as rounded to whole units, halves
// upward, as everywhere a position is compared with a rectangle; the cell of
// an entry is its rounded position divided by the cell size, rounded down.
// Adding, moving and removing an entry cost the size of its cell; a query
// visits the cells it covers, or every occupied cell when that is fewer.
// Plain code, no toolkit objects.
template <typename T>
class SpatialGrid
{
public:
    struct Entry
    {
        qint64 id;
        float x;
        float y;
        T value;
    };

    static constexpr int DefaultCellSize = 4096;

    explicit SpatialGrid(int cellSize = DefaultCellSize) { reset(cellSize); }

    // A cell size for count entries spread over extent (world units): a
    // power of two with about a dozen entries per occupied cell for evenly
    // spread entries, at least 64 units.
    static int cellSizeFor(const QRect& extent, std::size_t count)
    {
        if (count == 0 || extent.right() < extent.left() || extent.bottom() < extent.top()) {
            return DefaultCellSize;
        }
        // In doubles: an extent across the whole int range overflows an int.
        const double width = double(extent.right()) - double(extent.left()) + 1.0;
        const double height = double(extent.bottom()) - double(extent.top()) + 1.0;
        const double area = width * height;
        const double wanted = std::sqrt(area * 12.0 / double(count));
        int size = 64;
        while (size < wanted && size < (1 << 24)) {
            size *= 2;
        }
        return size;
    }

    // Rounds to the nearest whole unit, halves upward (9.5 gives 10, -9.5
    // gives -9); positions beyond the int range are held at its ends.
    static int roundHalfUp(float value)
    {
        const double rounded = std::floor(static_cast<double>(value) + 0.5);
        return static_cast<int>(std::clamp(rounded,
                                           static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max())));
    }

    // The rectangle of whole units (edges included) that holds every
    // position within grow of rect, rounded, held within the int range:
    // the rectangle to ask for positions known as floats or doubles.
    static QRect around(const QRectF& rect, double grow)
    {
        const auto bound = [](double value) {
            return static_cast<int>(
                std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                           static_cast<double>(std::numeric_limits<int>::max())));
        };
        return QRect(
            QPoint(bound(std::floor(rect.left() - grow)), bound(std::floor(rect.top() - grow))),
            QPoint(bound(std::ceil(rect.right() + grow)), bound(std::ceil(rect.bottom() + grow))));
    }

    int cellSize() const { return m_cellSize; }
    std::size_t size() const { return m_cellOf.size(); }
    std::size_t cellCount() const { return m_cells.size(); }
    bool contains(qint64 id) const { return m_cellOf.count(id) != 0; }

    // Empties the grid and gives it a new cell size.
    void reset(int cellSize)
    {
        m_cellSize = std::max(1, cellSize);
        clear();
    }

    void clear()
    {
        m_cells.clear();
        m_cellOf.clear();
        m_minColumn = m_minRow = std::numeric_limits<int>::max();
        m_maxColumn = m_maxRow = std::numeric_limits<int>::min();
    }

    void reserve(std::size_t count) { m_cellOf.reserve(count); }

    // Adds the entry, or moves it and replaces its value when the id is
    // already there.
    void insert(qint64 id, float x, float y, T value)
    {
        const auto found = m_cellOf.find(id);
        if (found != m_cellOf.end()) {
            Entry* entry = findIn(found->second, id);
            entry->value = value;
            move(id, x, y);
            return;
        }
        const qint64 key = keyOf(x, y);
        m_cells[key].push_back(Entry{id, x, y, value});
        m_cellOf.emplace(id, key);
        widenExtent(key);
    }

    // Gives the entry a new position; an unknown id changes nothing.
    void move(qint64 id, float x, float y)
    {
        const auto found = m_cellOf.find(id);
        if (found == m_cellOf.end()) {
            return;
        }
        const qint64 key = keyOf(x, y);
        if (key == found->second) {
            Entry* entry = findIn(key, id);
            entry->x = x;
            entry->y = y;
            return;
        }
        Entry moved = *findIn(found->second, id);
        eraseFrom(found->second, id);
        moved.x = x;
        moved.y = y;
        m_cells[key].push_back(moved);
        found->second = key;
        widenExtent(key);
    }

    // Returns false when the id was not there.
    bool remove(qint64 id)
    {
        const auto found = m_cellOf.find(id);
        if (found == m_cellOf.end()) {
            return false;
        }
        eraseFrom(found->second, id);
        m_cellOf.erase(found);
        return true;
    }

    // Calls f(entry) for every entry of the cells that rect (world units,
    // edges included, either orientation) touches: every entry inside and
    // some around it.
    template <typename F>
    void forEachCandidate(const QRect& rect, F&& f) const
    {
        forEachCandidateCell(
            rect, [](int, int) { return false; }, f);
    }

    // Calls f(entry) for every entry whose rounded position lies in rect
    // (edges included, either orientation).
    template <typename F>
    void forEachInRect(const QRect& rect, F&& f) const
    {
        forEachInRectSkipping(
            rect, [](int, int) { return false; }, f);
    }

    // As forEachInRect, in the same order, but leaves out the entries of
    // every cell for which skipCell(column, row) is true when the cell's
    // turn comes. The cell (column, row) holds the rounded positions from
    // column * cellSize() to (column + 1) * cellSize() - 1, rows likewise.
    template <typename S, typename F>
    void forEachInRectSkipping(const QRect& rect, S&& skipCell, F&& f) const
    {
        const int left = std::min(rect.left(), rect.right());
        const int right = std::max(rect.left(), rect.right());
        const int top = std::min(rect.top(), rect.bottom());
        const int bottom = std::max(rect.top(), rect.bottom());
        forEachCandidateCell(rect, skipCell, [&](const Entry& entry) {
            const int x = roundHalfUp(entry.x);
            const int y = roundHalfUp(entry.y);
            if (x >= left && x <= right && y >= top && y <= bottom) {
                f(entry);
            }
        });
    }

    // The entry whose rounded position is nearest to (x, y), the smaller id
    // on a tie; null when the grid is empty. Searches outward ring by ring
    // and stops once no nearer cell can be left.
    const Entry* nearest(int x, int y) const
    {
        if (m_cells.empty()) {
            return nullptr;
        }
        const Entry* best = nullptr;
        double bestDistance = 0.0;
        const auto consider = [&](const Entry& entry) {
            const double dx = double(roundHalfUp(entry.x)) - x;
            const double dy = double(roundHalfUp(entry.y)) - y;
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (!best || distance < bestDistance
                || (distance == bestDistance && entry.id < best->id)) {
                best = &entry;
                bestDistance = distance;
            }
        };
        const int column = cellOf(x);
        const int row = cellOf(y);
        const long long lastRing =
            std::max({std::llabs(static_cast<long long>(column) - m_minColumn),
                      std::llabs(static_cast<long long>(column) - m_maxColumn),
                      std::llabs(static_cast<long long>(row) - m_minRow),
                      std::llabs(static_cast<long long>(row) - m_maxRow)});
        double visited = 0.0;
        for (long long ring = 0; ring <= lastRing; ++ring) {
            // Every cell of this ring lies more than ring - 1 cells away.
            if (best && double(ring - 1) * m_cellSize >= bestDistance) {
                break;
            }
            const double ringCells = ring == 0 ? 1.0 : 8.0 * double(ring);
            if (visited + ringCells > double(m_cells.size())) {
                // Fewer occupied cells than the rest of the search: look at
                // all of them.
                best = nullptr;
                for (const auto& cell : m_cells) {
                    for (const Entry& entry : cell.second) {
                        consider(entry);
                    }
                }
                return best;
            }
            visited += ringCells;
            forEachRingCell(column, row, ring, [&](const std::vector<Entry>& entries) {
                for (const Entry& entry : entries) {
                    consider(entry);
                }
            });
        }
        return best;
    }

private:
    // forEachCandidate without the cells for which skipCell(column, row)
    // is true.
    template <typename S, typename F>
    void forEachCandidateCell(const QRect& rect, S&& skipCell, F&& f) const
    {
        const int left = std::min(rect.left(), rect.right());
        const int right = std::max(rect.left(), rect.right());
        const int top = std::min(rect.top(), rect.bottom());
        const int bottom = std::max(rect.top(), rect.bottom());
        const int c0 = std::max(cellOf(left), m_minColumn);
        const int c1 = std::min(cellOf(right), m_maxColumn);
        const int r0 = std::max(cellOf(top), m_minRow);
        const int r1 = std::min(cellOf(bottom), m_maxRow);
        if (c0 > c1 || r0 > r1) {
            return;
        }
        const double covered = (double(c1) - c0 + 1) * (double(r1) - r0 + 1);
        if (covered > double(m_cells.size())) {
            for (const auto& cell : m_cells) {
                const int column = columnOfKey(cell.first);
                const int row = rowOfKey(cell.first);
                if (column < c0 || column > c1 || row < r0 || row > r1 || skipCell(column, row)) {
                    continue;
                }
                for (const Entry& entry : cell.second) {
                    f(entry);
                }
            }
            return;
        }
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1; ++column) {
                const auto cell = m_cells.find(makeKey(column, row));
                if (cell == m_cells.end() || skipCell(column, row)) {
                    continue;
                }
                for (const Entry& entry : cell->second) {
                    f(entry);
                }
            }
        }
    }

    static qint64 makeKey(int column, int row) { return CellKey::make(column, row); }
    static int rowOfKey(qint64 key) { return CellKey::row(key); }
    static int columnOfKey(qint64 key) { return CellKey::column(key); }
    int cellOf(int coordinate) const { return CellKey::cellOf(coordinate, m_cellSize); }
    qint64 keyOf(float x, float y) const
    {
        return makeKey(cellOf(roundHalfUp(x)), cellOf(roundHalfUp(y)));
    }

    void widenExtent(qint64 key)
    {
        const int column = columnOfKey(key);
        const int row = rowOfKey(key);
        m_minColumn = std::min(m_minColumn, column);
        m_maxColumn = std::max(m_maxColumn, column);
        m_minRow = std::min(m_minRow, row);
        m_maxRow = std::max(m_maxRow, row);
    }

    Entry* findIn(qint64 key, qint64 id)
    {
        std::vector<Entry>& entries = m_cells[key];
        for (Entry& entry : entries) {
            if (entry.id == id) {
                return &entry;
            }
        }
        return nullptr;
    }

    void eraseFrom(qint64 key, qint64 id)
    {
        const auto cell = m_cells.find(key);
        std::vector<Entry>& entries = cell->second;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].id == id) {
                entries[i] = entries.back();
                entries.pop_back();
                break;
            }
        }
        if (entries.empty()) {
            m_cells.erase(cell);
        }
    }

    template <typename F>
    void forEachRingCell(int column, int row, long long ring, F&& f) const
    {
        const auto visit = [&](long long c, long long r) {
            if (c < m_minColumn || c > m_maxColumn || r < m_minRow || r > m_maxRow) {
                return;
            }
            const auto cell = m_cells.find(makeKey(int(c), int(r)));
            if (cell != m_cells.end()) {
                f(cell->second);
            }
        };
        if (ring == 0) {
            visit(column, row);
            return;
        }
        for (long long c = column - ring; c <= column + ring; ++c) {
            visit(c, row - ring);
            visit(c, row + ring);
        }
        for (long long r = row - ring + 1; r <= row + ring - 1; ++r) {
            visit(column - ring, r);
            visit(column + ring, r);
        }
    }

    int m_cellSize = DefaultCellSize;
    std::unordered_map<qint64, std::vector<Entry>> m_cells;
    std::unordered_map<qint64, qint64> m_cellOf;
    // The range of cells ever occupied since the last clear: no entry lies
    // outside it.
    int m_minColumn = 0;
    int m_maxColumn = -1;
    int m_minRow = 0;
    int m_maxRow = -1;
};
