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
    // An image that did not decode counts as missing, like no file at all.
    if (image && !image->isNull()) {
        // OpenGL puts the first row of texture data at t = 0, the view draws
        // t = 1 at the tile's top edge: mirror so the picture stands upright.
        auto texture =
            std::make_shared<QOpenGLTexture>(image->mirrored(), QOpenGLTexture::GenerateMipMaps);
        // Trilinear: zoomed out, the tile is drawn from its mipmaps instead of
        // shimmering samples of the full picture.
        texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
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
