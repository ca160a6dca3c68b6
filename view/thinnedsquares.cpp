/*
 * Answers whether a square or pair is new by setting its mark and reporting whether that mark was
 * clear before. mark() decides where it is kept: a byte inside the box, or null, which sends the
 * caller to the hash sets. That choice depends only on the coordinates, so repeated questions
 * reach the same store.
 */
#include "view/thinnedsquares.h"

#include "spatial/cellkey.h"

#include <algorithm>
#include <functional>

namespace {

constexpr quint8 DotBit = 1;

// The bit of a line from a square to its neighbour dc, dr columns and rows
// away, with dr > 0, or dr == 0 and dc > 0: right, below left, below, below
// right.
quint8 neighbourBit(int dc, int dr)
{
    if (dr == 0) {
        return 2;
    }
    // dc of -1, 0 and 1 gives 4, 8 and 16, clear of DotBit and of the 2 used for the right
    // neighbour.
    return quint8(4 << (dc + 1));
}

} // namespace

std::size_t ThinnedSquares::PairHash::operator()(const std::pair<qint64, qint64>& pair) const
{
    // The hexadecimal constant is too large for a signed 64-bit type and so is unsigned: the
    // product wraps.
    return std::hash<qint64>()(pair.first * 0x9E3779B97F4A7C15LL ^ pair.second);
}

ThinnedSquares::ThinnedSquares(int column0, int row0, int column1, int row1)
    : m_column0(column0)
    , m_row0(row0)
{
    const qint64 columns = qint64(column1) - column0 + 1;
    const qint64 rows = qint64(row1) - row0 + 1;
    // Dividing avoids a product that could overflow. A refused box leaves both counts 0, so mark()
    // returns null for every square.
    if (columns > 0 && rows > 0 && columns <= MaxBoxSquares / rows) {
        m_columns = columns;
        m_rows = rows;
        m_marks.assign(static_cast<std::size_t>(columns * rows), 0);
    }
}

quint8* ThinnedSquares::mark(int column, int row)
{
    const qint64 c = qint64(column) - m_column0;
    const qint64 r = qint64(row) - m_row0;
    if (c < 0 || r < 0 || c >= m_columns || r >= m_rows) {
        return nullptr;
    }
    return &m_marks[static_cast<std::size_t>(r * m_columns + c)];
}

bool ThinnedSquares::takeSquare(int column, int row)
{
    if (quint8* byte = mark(column, row)) {
        const bool fresh = (*byte & DotBit) == 0;
        *byte |= DotBit;
        return fresh;
    }
    return m_squares.insert(CellKey::make(column, row)).second;
}

bool ThinnedSquares::takePair(int column0, int row0, int column1, int row1)
{
    const qint64 dc = qint64(column1) - column0;
    const qint64 dr = qint64(row1) - row0;
    const bool neighbours = dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1 && (dc != 0 || dr != 0);
    quint8* first = neighbours ? mark(column0, row0) : nullptr;
    quint8* second = first ? mark(column1, row1) : nullptr;
    if (second) {
        // Kept at the square that the other lies right of or below.
        const bool forward = dr > 0 || (dr == 0 && dc > 0);
        quint8* byte = forward ? first : second;
        // From (5, 7) to (4, 7) dc is -1, so the line is kept at (4, 7) as its right neighbour,
        // just as when asked the other way round.
        const quint8 bit =
            forward ? neighbourBit(int(dc), int(dr)) : neighbourBit(int(-dc), int(-dr));
        const bool fresh = (*byte & bit) == 0;
        *byte |= bit;
        return fresh;
    }
    const qint64 a = CellKey::make(column0, row0);
    const qint64 b = CellKey::make(column1, row1);
    // Smaller key first, so both orders give the same entry.
    return m_pairs.insert({std::min(a, b), std::max(a, b)}).second;
}
