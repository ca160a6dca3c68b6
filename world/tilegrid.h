#pragma once

#include <QRect>
#include <QString>

// The fixed grid of map tiles. Cell (20, 18) has its top-left corner at world
// (0, 0); every cell is a square of TileSize world units. All divisions here
// truncate toward zero, as the tile files were cut that way.
class TileGrid
{
public:
    static constexpr int TileSize = 32750;
    static constexpr int OriginColumn = 20;
    static constexpr int OriginRow = 18;

    // The cells to hold for a viewport (world units, inclusive edges): the
    // cells under it plus one on every side, as a rectangle in cell units.
    static QRect wantedRange(const QRect& viewport);

    // The world rectangle covered by a cell, both ends included.
    static QRect cellWorldRect(int column, int row);

    // The tile picture of a cell at a map level: mapsFolder/<col>_<row>[_<level>].jpg,
    // the level suffix only for levels above 0. Backslashes in a folder stored
    // by another platform are read as separators.
    static QString tileFileName(const QString& mapsFolder, int column, int row, qint16 level);
};
