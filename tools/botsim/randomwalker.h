#pragma once

#include "botsim/walker.h"

#include <QRandomGenerator>

// Wanders a character around a home point: each step goes a fixed distance in
// a heading that drifts a little at random, and turns back towards home once
// the character is farther than the roaming radius. z stays at home's height.
// The same seed gives the same walk.
class RandomWalker : public Walker
{
public:
    RandomWalker(const WorldPosition& home, double stepSize, quint32 seed,
                 double roamingRadius = 8000.0);

    WorldPosition step() override;

private:
    WorldPosition m_home;
    double m_stepSize;
    double m_roamingRadius;
    QRandomGenerator m_random;
    double m_x;
    double m_y;
    double m_heading; // radians
};
