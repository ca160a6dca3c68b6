#pragma once

#include <QtGlobal>

// A position in game-world units as the bot link carries it.
struct WorldPosition
{
    qint32 x = 0;
    qint32 y = 0;
    qint32 z = 0;

    bool operator==(const WorldPosition& other) const
    {
        return x == other.x && y == other.y && z == other.z;
    }
    bool operator!=(const WorldPosition& other) const { return !(*this == other); }
};
