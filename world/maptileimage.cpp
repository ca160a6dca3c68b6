#include "world/maptileimage.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

void MapTileImage::loadImage(const QString& path)
{
    std::shared_ptr<QImage> image;
    if (QFileInfo::exists(path)) {
        QImageReader reader(path);
        image = std::make_shared<QImage>(reader.read());
    }
    emit imageLoaded(std::move(image));
    deleteLater();
}

#include "moc_maptileimage.cpp"
