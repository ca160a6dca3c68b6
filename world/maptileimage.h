#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QImage;

// A one-shot job on the tile loader thread: reads and decodes one tile file,
// reports the result and deletes itself.
class MapTileImage : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Invoked queued, so it runs on the loader thread.
    Q_INVOKABLE void loadImage(const QString& path);

signals:
    // Null when no file exists at the path; an empty image when the file
    // exists but cannot be decoded.
    void imageLoaded(std::shared_ptr<QImage> image);
};
