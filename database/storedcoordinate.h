#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

// How the editor reads a coordinate stored in the file (a REAL column): the
// nearest whole number, halves upward (10.5 -> 11, -10.5 -> -10), held within
// the int range; 0 for NaN. The store, its reloads and the read-only route
// file reader all read through it, so they see the same positions.
inline int storedCoordinate(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (std::isnan(rounded))
        return 0;
    return static_cast<int>(std::clamp(rounded, double(INT_MIN), double(INT_MAX)));
}
