#pragma once

#include <QColor>
#include <QtGlobal>

// The colour a character is shown in: a hue taken from a hash of its objId,
// so that it is the same in every run and characters with neighbouring
// objIds differ clearly.
class CharacterColor
{
public:
    // Bright and saturated, so it shows on the map's tiles and in lists.
    static QColor of(quint32 objId);
    // The colour of a character that has gone silent or disconnected.
    static QColor greyed(const QColor& color);
};
