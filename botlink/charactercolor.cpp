#include "botlink/charactercolor.h"

QColor CharacterColor::of(quint32 objId)
{
    // Fibonacci hashing: objId times 2^32 over the golden ratio, as a
    // fraction of the colour wheel. Consecutive objIds, as bot scripts
    // often use, land about 137.5 degrees apart, and any few of them far
    // apart from each other.
    const quint32 fraction = objId * 2654435769u;
    const int hue = int((quint64(fraction) * 360u) >> 32);
    return QColor::fromHsv(hue, 200, 255);
}

QColor CharacterColor::greyed(const QColor& color)
{
    // Most of the colour gone, a trace of its hue kept to tell characters apart.
    return QColor::fromHsv(color.hsvHue(), 40, 150);
}
