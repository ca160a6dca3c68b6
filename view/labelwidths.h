#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <array>

// The widths of label texts in one font, in view pixels, kept across
// frames: the label choice of every pan step asks again for the names it
// measured in the step before, and shaping a text costs far more than
// looking it up. Besides the measured width it gives a cheap lower bound
// that needs no shaping. Plain code.
class LabelWidths
{
public:
    // At most this many measured texts are kept; then they are forgotten
    // and measured again as they come.
    static constexpr int MaxKept = 65536;
    // No label box is narrower than this: a box this narrow that overlaps a
    // label already taken rules the label out before its text is looked at.
    static constexpr int MinWidth = 8;

    explicit LabelWidths(const QFont& font);

    const QFontMetrics& metrics() const { return m_metrics; }

    // A bound below the measured width of text (but never below MinWidth):
    // the sum of its characters' advances less a pixel per character for
    // kerning.
    // Advances of the Latin and Cyrillic letters are measured once; other
    // characters count as nothing.
    int atLeast(const QString& text);
    // The text's advance as the font measures it.
    int exact(const QString& text);

    int keptCount() const { return m_exact.size(); }

private:
    QFontMetrics m_metrics;
    std::array<short, 0x0500> m_advances;
    QHash<QString, int> m_exact;
};
