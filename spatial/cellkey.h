#pragma once

#include <QtGlobal>

// Grid cells of a uniform grid over world coordinates, named by one 64-bit
// key. Keys sort row by row, and within a row by column, for every pair of
// ints, so the cells of one row between two columns form one run of any
// sorted list of keys.
namespace CellKey {

inline qint64 make(int column, int row)
{
    return static_cast<qint64>(row) * (qint64(1) << 32)
           + (static_cast<qint64>(column) + (qint64(1) << 31));
}

inline int row(qint64 key)
{
    // The column part is never negative, so the row is the key divided by
    // 2^32 rounded down.
    constexpr qint64 Span = qint64(1) << 32;
    return static_cast<int>(key >= 0 ? key / Span : -((-key - 1) / Span) - 1);
}

inline int column(qint64 key)
{
    return static_cast<int>(key - static_cast<qint64>(row(key)) * (qint64(1) << 32)
                            - (qint64(1) << 31));
}

// The cell index of a whole coordinate: the division rounded down, also for
// negative coordinates.
inline int cellOf(int coordinate, int cellSize)
{
    const int quotient = coordinate / cellSize;
    return (coordinate % cellSize != 0 && coordinate < 0) ? quotient - 1 : quotient;
}

} // namespace CellKey
