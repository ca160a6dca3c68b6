#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QImage;

// A one-shot job on the tile loader thread: reads and decodes one tile file,
// reports the result and deletes itself. Only regular files are read, and a
// picture is decoded only when its header claims at most MaxSide pixels in
// each direction; everything else counts as missing, with one log line
// naming the file when the file exists.
class MapTileImage : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxSide = 8192;

    using QObject::QObject;

    // The decoded picture at path, or null when there is none to use.
    static std::shared_ptr<QImage> readTile(const QString& path);

    // Invoked queued, so it runs on the loader thread.
    Q_INVOKABLE void loadImage(const QString& path);

signals:
    // Null when there is no usable picture at the path.
    void imageLoaded(std::shared_ptr<QImage> image);
};
