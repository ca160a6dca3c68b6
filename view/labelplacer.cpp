/*
 * Finds room for boxes on an area by two routes that must agree. Every box taken goes into one
 * list, and the bins it touches hold its index there, so a free check compares only boxes from the
 * same bins. Once a probe size is set, each box taken also sets bits for the corners where a probe
 * box would hit it, and a block of corners is tested a word at a time. Resetting drops the probe,
 * which must then be set again.
 */
#include "view/labelplacer.h"

#include <algorithm>

namespace {

// The bits from to to (0 to 63, both included) of a word.
quint64 bitRun(int from, int to)
{
    // A shift by 64 is undefined, so a run ending at bit 63 takes the full mask. From 2 to 4 gives
    // 31 without its low 3 bits: 28.
    const quint64 upTo = to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1;
    return upTo & ~((quint64(1) << from) - 1);
}

} // namespace

LabelPlacer::LabelPlacer(const QSize& area, int binSize)
    : m_binSize(std::max(1, binSize))
{
    reset(area);
}

void LabelPlacer::reset(const QSize& area)
{
    m_area = area;
    // Rounded up so that a partial bin at the edge counts: 100 pixels in bins of 32 make 4
    // columns.
    m_columns = std::max(0, (area.width() + m_binSize - 1) / m_binSize);
    m_rows = std::max(0, (area.height() + m_binSize - 1) / m_binSize);
    m_boxes.clear();
    m_bins.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), {});
    m_probe = QSize();
    m_probeColumns = m_probeRows = m_probeWords = 0;
    m_probeBits.clear();
}

void LabelPlacer::setProbe(const QSize& probe)
{
    m_probe = probe;
    if (probe.isEmpty() || m_columns == 0 || m_rows == 0) {
        m_probeColumns = m_probeRows = m_probeWords = 0;
        m_probeBits.clear();
        return;
    }
    // Corners left of the area count too: an area 100 wide and a probe 20 wide give 119 columns,
    // for x from -19 to 99.
    m_probeColumns = m_area.width() + probe.width() - 1;
    m_probeRows = m_area.height() + probe.height() - 1;
    m_probeWords = (m_probeColumns + 63) / 64;
    m_probeBits.assign(static_cast<std::size_t>(m_probeWords) * std::size_t(m_probeRows), 0);
    for (const QRect& box : m_boxes) {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        // A box off the area is in no bin, so isFree() never sees it; marking it here would make
        // rulesOut() disagree.
        if (binRange(box, &c0, &r0, &c1, &r1)) {
            markProbes(box);
        }
    }
}

void LabelPlacer::force(const QRect& box)
{
    take(box);
}

bool LabelPlacer::isFree(const QRect& box) const
{
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!binRange(box, &c0, &r0, &c1, &r1)) {
        // Wholly off the area: such a label would not be seen.
        return false;
    }
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            // Two overlapping boxes that both touch the area also overlap inside it, so they share
            // a bin. A box in several bins may be compared more than once.
            for (int index : m_bins[static_cast<std::size_t>(row) * m_columns + column]) {
                if (m_boxes[static_cast<std::size_t>(index)].intersects(box)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool LabelPlacer::tryPlace(const QRect& box)
{
    if (!isFree(box)) {
        return false;
    }
    take(box);
    return true;
}

bool LabelPlacer::rulesOut(const QRect& corners) const
{
    if (m_probe.isEmpty() || corners.isEmpty()) {
        return false;
    }
    // setProbe() made no bits for an empty area, so this must return before they are read.
    if (m_columns == 0 || m_rows == 0) {
        return true;
    }
    // Corners beyond the bits give boxes wholly off the area.
    const qint64 left = qint64(corners.left()) + m_probe.width() - 1;
    const qint64 right = qint64(corners.right()) + m_probe.width() - 1;
    const qint64 top = qint64(corners.top()) + m_probe.height() - 1;
    const qint64 bottom = qint64(corners.bottom()) + m_probe.height() - 1;
    if (right < 0 || bottom < 0 || left >= m_probeColumns || top >= m_probeRows) {
        return true;
    }
    // Corners cut off by the clamping are off the area and need no bit.
    const int x0 = int(std::max<qint64>(0, left));
    const int x1 = int(std::min<qint64>(m_probeColumns - 1, right));
    const int y0 = int(std::max<qint64>(0, top));
    const int y1 = int(std::min<qint64>(m_probeRows - 1, bottom));
    for (int y = y0; y <= y1; ++y) {
        const quint64* row = &m_probeBits[std::size_t(y) * std::size_t(m_probeWords)];
        for (int word = x0 / 64; word <= x1 / 64; ++word) {
            const int from = std::max(x0, word * 64) - word * 64;
            const int to = std::min(x1, word * 64 + 63) - word * 64;
            const quint64 wanted = bitRun(from, to);
            // A single clear bit is a corner where a probe box would be free, so the block stays.
            if ((row[word] & wanted) != wanted) {
                return false;
            }
        }
    }
    return true;
}

bool LabelPlacer::binRange(const QRect& box, int* c0, int* r0, int* c1, int* r1) const
{
    if (box.isEmpty() || m_columns == 0 || m_rows == 0 || box.right() < 0 || box.bottom() < 0
        || box.left() >= m_area.width() || box.top() >= m_area.height()) {
        return false;
    }
    *c0 = std::max(0, box.left() / m_binSize);
    *r0 = std::max(0, box.top() / m_binSize);
    *c1 = std::min(m_columns - 1, box.right() / m_binSize);
    *r1 = std::min(m_rows - 1, box.bottom() / m_binSize);
    return true;
}

void LabelPlacer::take(const QRect& box)
{
    // Taken before the push, this is the new box's position; an index stays valid when the vector
    // grows.
    const int index = static_cast<int>(m_boxes.size());
    m_boxes.push_back(box);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!binRange(box, &c0, &r0, &c1, &r1)) {
        return;
    }
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            m_bins[static_cast<std::size_t>(row) * m_columns + column].push_back(index);
        }
    }
    markProbes(box);
}

void LabelPlacer::markProbes(const QRect& box)
{
    if (m_probeBits.empty()) {
        return;
    }
    // A probe box at corner (x, y) overlaps box when x lies from
    // box.left() - probe width + 1 to box.right(), and y likewise.
    const int x0 = std::max(0, box.left());
    // With a probe 20 wide, a box from 50 to 59 blocks corners 31 to 59, which are bits 50 to 78.
    const int x1 = std::min(m_probeColumns - 1, box.right() + m_probe.width() - 1);
    const int y0 = std::max(0, box.top());
    const int y1 = std::min(m_probeRows - 1, box.bottom() + m_probe.height() - 1);
    for (int y = y0; y <= y1; ++y) {
        quint64* row = &m_probeBits[std::size_t(y) * std::size_t(m_probeWords)];
        for (int word = x0 / 64; word <= x1 / 64; ++word) {
            const int from = std::max(x0, word * 64) - word * 64;
            const int to = std::min(x1, word * 64 + 63) - word * 64;
            row[word] |= bitRun(from, to);
        }
    }
}
