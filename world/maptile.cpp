#include "world/maptile.h"

#include "world/tilegrid.h"

#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>

MapTile::MapTile(const QRect& tileRect)
    : m_worldRect(TileGrid::cellWorldRect(tileRect.left(), tileRect.top()))
    , m_tileRect(tileRect)
{}

MapTile::~MapTile() = default;

void MapTile::setVertexBuffer(std::shared_ptr<QOpenGLBuffer> vertexBuffer)
{
    m_vertexBuffer = std::move(vertexBuffer);
}

void MapTile::setVertexArray(std::shared_ptr<QOpenGLVertexArrayObject> vertexArray)
{
    m_vertexArray = std::move(vertexArray);
}

void MapTile::loadFromImage(std::shared_ptr<QImage> image)
{
    if (image) {
        // OpenGL puts the first row of texture data at t = 0, the view draws
        // t = 1 at the tile's top edge: mirror so the picture stands upright.
        const QImage mirrored = image->mirrored();
        std::shared_ptr<QOpenGLTexture> texture;
        if (mirrored.isNull()) {
            // A file that could not be decoded still counts as loaded: a
            // texture object without data.
            texture = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        } else {
            texture = std::make_shared<QOpenGLTexture>(mirrored, QOpenGLTexture::GenerateMipMaps);
        }
        texture->setMinificationFilter(QOpenGLTexture::Linear);
        texture->setMagnificationFilter(QOpenGLTexture::Linear);
        texture->release();
        m_texture = std::move(texture);
    } else {
        m_texture.reset();
    }
    emit updated(this);
}

void MapTile::startLoadingFromImage(std::shared_ptr<QImage> image)
{
    emit imageLoaded(this, std::move(image));
}

#include "moc_maptile.cpp"
