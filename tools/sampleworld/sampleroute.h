#pragma once

#include <QString>

class TerrainPainter;

// The sample route graph laid over the sample terrain: a loop of tracks round
// the middle of cell (20, 18), a branch east into cell (21, 18) that ends in a
// one-way ring, a one-way path north into cell (20, 17) and a lone lighthouse
// on the west coast. Some points are named, most are not; heights come from
// the terrain.
class SampleRoute
{
public:
    // Creates the route database at path, which must not exist yet, through
    // the editor's own database class. False with *error set on failure.
    static bool write(const QString& path, const TerrainPainter& terrain, int* pointCount,
                      int* linkCount, QString* error);
};
