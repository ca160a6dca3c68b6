#include "botlink/charactercolor.h"

namespace {

// A 32-bit mixing function: every input bit changes about half of the output
// bits, so consecutive objIds land far apart on the colour wheel.
quint32 mix(quint32 value)
{
    value ^= value >> 16;
    value *= 0x85ebca6bu;
    value ^= value >> 13;
    value *= 0xc2b2ae35u;
    value ^= value >> 16;
    return value;
}

} // namespace

QColor CharacterColor::of(quint32 objId)
{
    return QColor::fromHsv(int(mix(objId) % 360u), 200, 255);
}

QColor CharacterColor::greyed(const QColor& color)
{
    // Most of the colour gone, a trace of its hue kept to tell characters apart.
    return QColor::fromHsv(color.hsvHue(), 40, 150);
}
