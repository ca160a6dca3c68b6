#pragma once

#include "support/routefilewriter.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <random>

// side x side points (side the root of count) on a jittered lattice over
// span x span world units from the origin, every tenth named; each joined to
// its right neighbour and every tenth also to the one below (1.1 links per
// point), every other link one-way. With a blockSide, only the middle
// blockSide x blockSide points of that lattice, as they are in it (ids,
// positions and names), and the links between them.
inline void writeLatticeRoute(const QString& path, int count, int span, int blockSide = 0)
{
    RouteFileWriter file(path);
    const int side = static_cast<int>(std::lround(std::sqrt(double(count))));
    const int firstKept = (side - blockSide) / 2;
    const auto kept = [&](int column, int row) {
        return blockSide == 0
               || (column >= firstKept && column < firstKept + blockSide && row >= firstKept
                   && row < firstKept + blockSide);
    };
    const double spacing = double(span) / side;
    std::mt19937 random(count);
    std::uniform_real_distribution<double> jitter(-spacing / 4, spacing / 4);
    for (int id = 1; id <= side * side; ++id) {
        const int column = (id - 1) % side;
        const int row = (id - 1) / side;
        const double x = std::round(spacing * (column + 0.5) + jitter(random));
        const double y = std::round(spacing * (row + 0.5) + jitter(random));
        if (kept(column, row))
            file.addPoint(id, x, y, 0.0,
                          id % 10 == 0 ? "P" + QByteArray::number(id) : QByteArray());
    }
    int links = 0;
    for (int id = 1; id <= side * side; ++id) {
        const int column = (id - 1) % side;
        const int row = (id - 1) / side;
        if (column + 1 < side) {
            const bool oneWay = ++links % 2 != 0;
            if (kept(column, row) && kept(column + 1, row))
                file.addLink(id, id + 1, oneWay);
        }
        if (id % 10 == 0 && row + 1 < side) {
            const bool oneWay = ++links % 2 != 0;
            if (kept(column, row) && kept(column, row + 1))
                file.addLink(id, id + side, oneWay);
        }
    }
}
