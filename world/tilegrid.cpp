#include "world/tilegrid.h"

#include <algorithm>
#include <limits>

namespace {

// The cells whose whole world rectangle, both edges included, lies within
// the int range: cell offsets from the origin cell from MinOffset to MaxOffset.
constexpr int MinOffset = std::numeric_limits<int>::min() / TileGrid::TileSize;
constexpr int MaxOffset =
    (std::numeric_limits<int>::max() - TileGrid::TileSize + 1) / TileGrid::TileSize;

} // namespace

QRect TileGrid::wantedRange(const QRect& viewport)
{
    // The cells under the viewport and a ring of neighbours around them.
    // Cells beyond the int range of world units are left out: their world
    // rectangles could not be written down.
    const auto column = [](int offset) {
        return std::clamp(offset, MinOffset, MaxOffset) + OriginColumn;
    };
    const auto row = [](int offset) {
        return std::clamp(offset, MinOffset, MaxOffset) + OriginRow;
    };
    return QRect(
        QPoint(column(viewport.left() / TileSize - 1), row(viewport.top() / TileSize - 1)),
        QPoint(column(viewport.right() / TileSize + 1), row(viewport.bottom() / TileSize + 1)));
}

QRect TileGrid::cellWorldRect(int column, int row)
{
    return QRect((column - OriginColumn) * TileSize, (row - OriginRow) * TileSize, TileSize,
                 TileSize);
}

QString TileGrid::tileFileName(const QString& mapsFolder, int column, int row, qint16 level)
{
    const QString levelSuffix = level > 0 ? QStringLiteral("_%1").arg(level) : QString();
    // The folder may have been stored with backslashes on another platform.
    QString folder = mapsFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The pattern is filled before the folder is put in front, so a '%' in a
    // folder name is never taken for a placeholder.
    return folder
           + QStringLiteral("/%1_%2%3.jpg")
                 .arg(QString::number(column), QString::number(row), levelSuffix);
}
