#pragma once

#include "botsim/worldposition.h"

// Moves one simulated character: every call to step() advances it and returns
// where it stands afterwards.
class Walker
{
public:
    virtual ~Walker() = default;

    virtual WorldPosition step() = 0;
};
