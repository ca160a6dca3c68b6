#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <vector>

// Keeps labels from overlapping on screen: remembers the boxes placed so far
// in bins of a few pixels and accepts a new box only when it overlaps none
// of them. Boxes that must be shown whatever they overlap are forced in.
// For boxes of one probe size it also keeps, per pixel, whether a box of
// that size with its top-left corner there would overlap a box taken, so
// that a whole block of such corners can be ruled out at once. Plain code.
class LabelPlacer
{
public:
    explicit LabelPlacer(const QSize& area = QSize(), int binSize = 32);

    // Forgets every box and the probe size, and covers area (pixels) from
    // now on.
    void reset(const QSize& area);
    // Boxes of probe's size are asked about with rulesOut() until the next
    // reset; boxes taken before count as well.
    void setProbe(const QSize& probe);

    // Takes box whatever it overlaps.
    void force(const QRect& box);
    // False when box overlaps a box taken before or lies wholly off the
    // area; box is not taken.
    bool isFree(const QRect& box) const;
    // Takes box when it is free; returns whether it was taken.
    bool tryPlace(const QRect& box);
    // True when no box of the probe's size whose top-left corner lies in
    // corners would be free: each overlaps a box taken so far or lies
    // wholly off the area. False without a probe size.
    bool rulesOut(const QRect& corners) const;

    const std::vector<QRect>& boxes() const { return m_boxes; }

private:
    // The bins box touches, clamped to the area; false when none.
    bool binRange(const QRect& box, int* c0, int* r0, int* c1, int* r1) const;
    void take(const QRect& box);
    // Marks the corners of probe boxes that overlap box.
    void markProbes(const QRect& box);

    QSize m_area;
    int m_binSize;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<QRect> m_boxes;
    // Per bin the indexes into m_boxes of the boxes that touch it.
    std::vector<std::vector<int>> m_bins;
    // One bit per probe corner that can touch the area, row by row: corner
    // (x, y) is bit x + probe width - 1 of row y + probe height - 1; set
    // when a probe box there overlaps a box taken.
    QSize m_probe;
    int m_probeColumns = 0;
    int m_probeRows = 0;
    int m_probeWords = 0;
    std::vector<quint64> m_probeBits;
};
