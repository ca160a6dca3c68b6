#include "world/tilegrid.h"

QRect TileGrid::wantedRange(const QRect& viewport)
{
    // The offsets 19/21 and 17/19 are the origin cell minus and plus one: the
    // cells under the viewport and a ring of neighbours around them.
    return QRect(QPoint(viewport.left() / TileSize + OriginColumn - 1,
                        viewport.top() / TileSize + OriginRow - 1),
                 QPoint(viewport.right() / TileSize + OriginColumn + 1,
                        viewport.bottom() / TileSize + OriginRow + 1));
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
