#pragma once

#include <QtGlobal>

#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

// Which squares of a thinned drawing are taken: each square holds one dot,
// and each pair of squares one line. Squares are named by column and row.
// Inside a box given up front a square costs one byte, and a pair of
// neighbouring squares (a square and one of its eight neighbours) one bit of
// the byte of one of them; squares outside the box, and pairs of squares
// further apart, are kept in hash sets, so every square and every pair is
// answered alike. Plain code.
class ThinnedSquares
{
public:
    // The most squares a box keeps as bytes; a larger box keeps none.
    static constexpr qint64 MaxBoxSquares = qint64(1) << 25;

    // The box: columns [column0, column1] and rows [row0, row1]; empty when
    // either end lies before its start.
    ThinnedSquares(int column0, int row0, int column1, int row1);

    // True the first time the square is asked for.
    bool takeSquare(int column, int row);
    // True the first time the unordered pair of two different squares is
    // asked for, in either order.
    bool takePair(int column0, int row0, int column1, int row1);

private:
    struct PairHash
    {
        std::size_t operator()(const std::pair<qint64, qint64>& pair) const;
    };

    // The byte of a square inside the box, or null.
    quint8* mark(int column, int row);

    qint64 m_column0 = 0;
    qint64 m_row0 = 0;
    qint64 m_columns = 0;
    qint64 m_rows = 0;
    // Bit 0: the square's dot; bits 1 to 4: its line to the neighbour right,
    // below left, below and below right.
    std::vector<quint8> m_marks;
    std::unordered_set<qint64> m_squares;
    std::unordered_set<std::pair<qint64, qint64>, PairHash> m_pairs;
};
