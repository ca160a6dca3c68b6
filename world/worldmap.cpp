#include "world/worldmap.h"

#include "app/settings.h"
#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"
#include "world/maptileimage.h"
#include "world/maptileimageloader.h"
#include "world/tilegrid.h"

#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <cmath>

namespace {

// Nearest whole world unit, halves toward positive infinity (9.5 -> 10, -9.5 -> -9).
int roundHalfUp(float value)
{
    return Viewport::roundToInt(static_cast<double>(value));
}

// Whole world units toward zero, held within the int range.
int truncateTowardZero(float value)
{
    return Viewport::roundToInt(std::trunc(static_cast<double>(value)));
}

} // namespace

WorldMap::WorldMap(QObject* parent)
    : QObject(parent)
    , m_playersModel(std::make_unique<PlayersModel>())
    , m_loader(std::make_unique<MapTileImageLoader>())
{
    qRegisterMetaType<std::shared_ptr<QImage>>("std::shared_ptr<QImage>");

    m_mapPath = Settings::mapDir();
    m_view = Viewport(Settings::viewportWorldLocation(), Settings::mapMultiplier());
}

WorldMap::~WorldMap()
{
    dropAllTiles();
    m_loader.reset();
    m_playersModel.reset();
    m_database.reset();
}

void WorldMap::setDatabasePath(const QString& path)
{
    if (path.isEmpty()) {
        m_database.reset();
        emit databaseReplaced();
        emit elementsUpdated();
        return;
    }
    auto store = std::make_unique<GpsDatabase>(path);
    connect(store.get(), &GpsDatabase::editFailed, this, &WorldMap::databaseEditFailed);
    if (store->isOpen()) {
        // The new store exists before the old one goes.
        m_database = std::move(store);
    } else {
        // A store that is not open is never kept: every caller treats a null
        // database as "none open" and stays safe.
        const QString error = store->errorString();
        store.reset();
        m_database.reset();
        emit databaseReplaced();
        emit databaseOpenFailed(error);
        emit elementsUpdated();
        return;
    }
    emit databaseReplaced();
    emit elementsUpdated();
}

void WorldMap::setMapPath(const QString& dir)
{
    m_mapPath = dir;
    m_missingTiles.clear();
    dropAllTiles();
    Settings::setMapDir(dir);
    emit viewportMoved();
}

void WorldMap::setMapLevel(qint16 level)
{
    if (level == m_mapLevel) {
        emit elementsUpdated();
        return;
    }
    qDebug() << "set map level" << level;
    m_mapLevel = level;
    m_missingTiles.clear();
    dropAllTiles();
    emit elementsUpdated();
    emit viewportMoved();
}

void WorldMap::setMapMultiplier(double multiplier)
{
    m_view = m_view.withMultiplier(multiplier);
    Settings::setMapMultiplier(m_view.multiplier());
}

void WorldMap::setViewport(const QRect& viewport)
{
    m_view = Viewport(viewport, m_view.multiplier());
}

void WorldMap::setView(const Viewport& view)
{
    m_view = view;
}

void WorldMap::centerOn(int x, int y)
{
    m_view = m_view.centeredOn(x, y);
    emit viewportMoved();
}

void WorldMap::saveViewport()
{
    // Both together: a viewport only means the same place at its own zoom.
    Settings::setViewportWorldLocation(m_view.rect());
    Settings::setMapMultiplier(m_view.multiplier());
}

void WorldMap::updateTiles()
{
    // Without a maps folder there is no file to ask for; tile names would
    // otherwise point into the root of the file system.
    if (m_mapPath.isEmpty()) {
        return;
    }
    const QRect range = TileGrid::wantedRange(m_view.rect());
    for (int column = range.left(); column <= range.right(); ++column) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QPoint cell(column, row);
            if (findTile(column, row)
                || std::find(m_missingTiles.begin(), m_missingTiles.end(), cell)
                       != m_missingTiles.end()) {
                continue;
            }
            auto tile = std::make_shared<MapTile>(QRect(cell, cell));
            m_tiles.push_back(tile);
            connect(tile.get(), &MapTile::updated, this, &WorldMap::prepareUpdatedTile);
            connect(tile.get(), &MapTile::imageLoaded, this, &WorldMap::loadTileFromImage);
            requestTileImage(tile.get());
        }
    }
    if (m_unloadTiles) {
        unloadFarTiles(range);
    }
}

std::shared_ptr<MapTile> WorldMap::findTile(int column, int row) const
{
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [=](const auto& tile) {
        return tile->tileRect().left() == column && tile->tileRect().top() == row;
    });
    return it == m_tiles.end() ? nullptr : *it;
}

void WorldMap::requestTileImage(MapTile* tile)
{
    MapTileImage* image = m_loader->createTileImage();
    connect(image, &MapTileImage::imageLoaded, tile, &MapTile::startLoadingFromImage,
            Qt::QueuedConnection);
    const QString path = TileGrid::tileFileName(m_mapPath, tile->tileRect().left(),
                                                tile->tileRect().top(), m_mapLevel);
    QMetaObject::invokeMethod(image, "loadImage", Qt::QueuedConnection, Q_ARG(QString, path));
}

void WorldMap::unloadFarTiles(const QRect& wantedRange)
{
    // Every tile outside the wanted range goes, however far the view has
    // moved since the last update, so texture memory stays bounded. A tile
    // still loading is dropped too: its image is then never uploaded. Cells
    // known to be missing stay in missingTiles and are not asked for again.
    const auto isFar = [&](const std::shared_ptr<MapTile>& tile) {
        return !tile->tileRect().intersects(wantedRange);
    };
    if (std::none_of(m_tiles.begin(), m_tiles.end(), isFar)) {
        return;
    }
    emit contextUpdateStarted();
    const auto far = std::stable_partition(m_tiles.begin(), m_tiles.end(),
                                           [&](const auto& tile) { return !isFar(tile); });
    // The GL objects are freed here even if a copy of the tile list still
    // holds the tile somewhere.
    for (auto it = far; it != m_tiles.end(); ++it) {
        const MapTile& tile = **it;
        if (const auto texture = tile.texture()) {
            texture->destroy();
        }
        if (const auto vertexArray = tile.vertexArray()) {
            vertexArray->destroy();
        }
        if (const auto vertexBuffer = tile.vertexBuffer()) {
            vertexBuffer->destroy();
        }
    }
    m_tiles.erase(far, m_tiles.end());
    emit contextUpdateEnded();
}

void WorldMap::dropAllTiles()
{
    emit contextUpdateStarted();
    m_tiles.clear();
    emit contextUpdateEnded();
}

void WorldMap::updateGameObjectInfo(ZelvarObjectInfo info)
{
    std::shared_ptr<CustomGameObject> player = m_playersModel->findPlayer(info.objId);
    const bool isNew = !player;
    if (isNew) {
        player = std::make_shared<CustomGameObject>();
    }
    const QVector3D oldPosition = player->position();
    player->setPosition(QVector3D(static_cast<float>(info.x), static_cast<float>(info.y),
                                  static_cast<float>(info.z)));
    player->setName(info.name);
    player->setObjId(info.objId);
    player->setLastUpdate(QDateTime::currentDateTime());
    if (isNew) {
        m_playersModel->addPlayer(player);
    }

    const QVector3D position = player->position();
    if (m_followToObjectLocation && player->objId() == m_recordedObjId) {
        centerOn(roundHalfUp(position.x()), roundHalfUp(position.y()));
    }
    if (position.x() != oldPosition.x() || position.y() != oldPosition.y()
        || position.z() != oldPosition.z()) {
        emit elementsUpdated();
    }
}

void WorldMap::updateGameObjectMoving(ZelvarObjectMovingInfo info)
{
    if (info.objId == m_recordedObjId && m_addPointOnFollowedObject && m_database) {
        emit pointAdded(info.x, info.y, info.z);
    }
}

void WorldMap::addSimplePointOnSelectedObject()
{
    if (m_recordedObjId == 0 || !m_database) {
        return;
    }
    const std::shared_ptr<CustomGameObject> player = m_playersModel->findPlayer(m_recordedObjId);
    if (!player) {
        return;
    }
    const QVector3D position = player->position();
    emit pointAdded(roundHalfUp(position.x()), roundHalfUp(position.y()),
                    truncateTowardZero(position.z()));
}

void WorldMap::setObjectToRecord(int index)
{
    m_recordedObjId = m_playersModel->objIdAt(index);
}

void WorldMap::setFollowToObjectLocation(bool followToObjectLocation)
{
    m_followToObjectLocation = followToObjectLocation;
}

void WorldMap::setAddPointOnFollowedObject(bool addPointOnFollowedObject)
{
    m_addPointOnFollowedObject = addPointOnFollowedObject;
    emit viewportMoved();
}

void WorldMap::prepareUpdatedTile(MapTile* tile)
{
    if (tile->texture()) {
        emit tileUpdated(tile);
    } else {
        m_missingTiles.push_back(tile->tileRect().topLeft());
    }
}

void WorldMap::loadTileFromImage(MapTile* tile, std::shared_ptr<QImage> image)
{
    emit contextUpdateStarted();
    tile->loadFromImage(std::move(image));
    emit contextUpdateEnded();
}

void WorldMap::updateElements()
{
    emit elementsUpdated();
}

void WorldMap::removeSelectedObjects()
{
    if (m_database) {
        m_database->removeSelectedPoints();
    }
    emit elementsUpdated();
}

void WorldMap::removeSelectedObjectsLink()
{
    if (m_database) {
        m_database->removeLinksOfSelectedPoints();
    }
    emit elementsUpdated();
}

void WorldMap::linkAllSelectedObjects()
{
    if (m_database) {
        m_database->linkAllSelectedPoints();
    }
    emit elementsUpdated();
}

void WorldMap::selectPointsInRect(QRect rect)
{
    // A drag toward the upper left gives left > right or top > bottom; the
    // area meant is the one between the two corners either way.
    const int left = std::min(rect.left(), rect.right());
    const int right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom());
    const int bottom = std::max(rect.top(), rect.bottom());
    if (m_database) {
        for (const auto& entry : m_database->points()) {
            GpsPoint& point = *entry.second;
            const int x = roundHalfUp(point.position().x());
            const int y = roundHalfUp(point.position().y());
            point.setSelected(x >= left && x <= right && y >= top && y <= bottom);
        }
    }
    emit elementsUpdated();
}

#include "moc_worldmap.cpp"
