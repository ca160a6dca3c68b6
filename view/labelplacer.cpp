#include "view/labelplacer.h"

#include <algorithm>

LabelPlacer::LabelPlacer(const QSize& area, int binSize)
    : m_binSize(std::max(1, binSize))
{
    reset(area);
}

void LabelPlacer::reset(const QSize& area)
{
    m_area = area;
    m_columns = std::max(0, (area.width() + m_binSize - 1) / m_binSize);
    m_rows = std::max(0, (area.height() + m_binSize - 1) / m_binSize);
    m_boxes.clear();
    m_bins.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), {});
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
}
