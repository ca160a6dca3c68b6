#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// Keeps labels from overlapping on screen: remembers the boxes placed so far
// in bins of a few pixels and accepts a new box only when it overlaps none
// of them. Boxes that must be shown whatever they overlap are forced in.
// Plain code.
class LabelPlacer
{
public:
    explicit LabelPlacer(const QSize& area = QSize(), int binSize = 32);

    // Forgets every box and covers area (pixels) from now on.
    void reset(const QSize& area);

    // Takes box whatever it overlaps.
    void force(const QRect& box);
    // False when box overlaps a box taken before or lies wholly off the
    // area; box is not taken.
    bool isFree(const QRect& box) const;
    // Takes box when it is free; returns whether it was taken.
    bool tryPlace(const QRect& box);

    const std::vector<QRect>& boxes() const { return m_boxes; }

private:
    // The bins box touches, clamped to the area; false when none.
    bool binRange(const QRect& box, int* c0, int* r0, int* c1, int* r1) const;
    void take(const QRect& box);

    QSize m_area;
    int m_binSize;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<QRect> m_boxes;
    // Per bin the indexes into m_boxes of the boxes that touch it.
    std::vector<std::vector<int>> m_bins;
};
