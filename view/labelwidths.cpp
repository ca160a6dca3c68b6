/*
 * Measures label texts in two ways: a sum of cached character advances, and a full measurement
 * remembered by text.
 */
#include "view/labelwidths.h"

#include <algorithm>

LabelWidths::LabelWidths(const QFont& font)
    : m_metrics(font)
{
    // Negative means not measured yet; atLeast() stores no advance below 0, so each is measured
    // once.
    m_advances.fill(-1);
}

int LabelWidths::atLeast(const QString& text)
{
    int width = 0;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code >= m_advances.size()) {
            continue;
        }
        short& advance = m_advances[code];
        if (advance < 0) {
            // Three characters of 7 pixels each add up to 18.
            advance = short(std::max(0, m_metrics.horizontalAdvance(c) - 1));
        }
        width += advance;
    }
    return std::max(int(MinWidth), width);
}

int LabelWidths::exact(const QString& text)
{
    const auto found = m_exact.constFind(text);
    if (found != m_exact.constEnd()) {
        return found.value();
    }
    if (m_exact.size() >= MaxKept) {
        m_exact.clear();
    }
    const int width = m_metrics.horizontalAdvance(text);
    m_exact.insert(text, width);
    return width;
}
