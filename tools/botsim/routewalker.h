#pragma once

#include "botsim/walker.h"

#include <QVector>

// Walks a character along a route at a fixed distance per step. A route whose
// last point repeats its first is a loop and is walked round and round; any
// other route is walked to its end and back again. Distances are measured on
// the map (x and y); z changes evenly along each leg.
class RouteWalker : public Walker
{
public:
    // offset: how far along the way the character starts, in world units,
    // so that several characters on one route keep apart.
    RouteWalker(const QVector<WorldPosition>& route, double stepSize, double offset = 0.0);

    WorldPosition step() override;

    // The length of one full round, there and back for an open route.
    double roundLength() const { return m_length; }

private:
    WorldPosition positionAt(double distance) const;

    QVector<WorldPosition> m_way; // ends where it starts
    QVector<double> m_legStart;   // distance from the start to each point of m_way
    double m_length = 0.0;
    double m_stepSize;
    double m_distance;
};
