#pragma once

#include "world/tilegrid.h"

#include <QImage>
#include <QRgb>

// Paints the tiles of a made-up world: an island of beaches, meadows, woods
// and rocky hills in the middle of the sample cells at level 0, and dark
// caves under it at level 1. The terrain is a function of world position, so
// neighbouring tiles meet without seams whatever their pixel size. Every tile
// carries a faint grid, a darker border and its cell name in the top-left
// corner, which makes panning and tile placement easy to follow.
//
// Pure computation on QImage: safe to use from several threads at once.
class TerrainPainter
{
public:
    // The side of a map cell in world units.
    static constexpr int CellSize = TileGrid::TileSize;
    // Lines of the faint grid per cell side.
    static constexpr int GridLines = 8;

    explicit TerrainPainter(quint32 seed = 1);

    // Terrain height at a world position: below 0.4 is water. Level 0 only.
    double height(double x, double y) const;
    // The whole tile of cell (column, row) at the level, size by size pixels.
    QImage paintTile(int column, int row, int level, int size) const;

    // World position of the middle of the island.
    static constexpr int IslandCentreX = 16375;
    static constexpr int IslandCentreY = 16375;
    static constexpr double SeaLevel = 0.4;

private:
    QRgb surfaceColour(double h, double shade, double grain) const;
    QRgb caveColour(double x, double y, double shade) const;
    double noise(double x, double y, quint32 salt) const;
    double fractal(double x, double y, double wavelength, int octaves, quint32 salt) const;
    void drawGridAndLabel(QImage* image, int column, int row, int level) const;

    quint32 m_seed;
};
