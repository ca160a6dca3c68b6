#pragma once

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QRect>

#include <memory>

class QOpenGLBuffer;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// One cell of the map grid with its picture as an OpenGL texture. Owned only
// through std::shared_ptr by WorldMap's tile list. The view builds the vertex
// buffer and vertex array object, stores them here and sets the two flags.
// The GL objects are destroyed with the tile, so the last owner must drop it
// while the view's context is current.
class MapTile : public QObject
{
    Q_OBJECT

public:
    explicit MapTile(const QRect& tileRect);
    ~MapTile() override;

    // Set by the view once it has built the vertex data.
    bool bound = false;
    // Set by the view's paint pass for every bound tile.
    bool painted = false;

    // In cell units: one cell, left = right = column, top = bottom = row.
    QRect tileRect() const { return m_tileRect; }
    // In world units, inclusive edges.
    QRect worldRect() const { return m_worldRect; }

    // Null until an image has arrived, and null again for a missing file.
    std::shared_ptr<QOpenGLTexture> texture() const { return m_texture; }
    std::shared_ptr<QOpenGLBuffer> vertexBuffer() const { return m_vertexBuffer; }
    void setVertexBuffer(std::shared_ptr<QOpenGLBuffer> vertexBuffer);
    std::shared_ptr<QOpenGLVertexArrayObject> vertexArray() const { return m_vertexArray; }
    void setVertexArray(std::shared_ptr<QOpenGLVertexArrayObject> vertexArray);

    // Builds the texture from the image, mirrored vertically, with its
    // mipmaps, or clears it when the image is null or empty (no file, or one
    // that could not be used); then emits updated. Needs the GL context
    // current.
    void loadFromImage(std::shared_ptr<QImage> image);

signals:
    // After every attempt to build the texture.
    void updated(MapTile* tile);
    void imageLoaded(MapTile* tile, std::shared_ptr<QImage> image);

public slots:
    // Reached from the loader thread by a queued connection: hands the
    // decoded image on through imageLoaded, on the GUI thread.
    void startLoadingFromImage(std::shared_ptr<QImage> image);

private:
    std::shared_ptr<QOpenGLTexture> m_texture;
    std::shared_ptr<QOpenGLBuffer> m_vertexBuffer;
    std::shared_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    QRect m_worldRect;
    QRect m_tileRect;
};

// Decoded tile images cross from the loader thread by queued connections.
Q_DECLARE_METATYPE(std::shared_ptr<QImage>)
