#include "world/worldmap.h"

#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"
#include "database/safetycopy.h"
#include "world/maptileimage.h"
#include "world/maptileimageloader.h"
#include "world/routehistory.h"
#include "world/tilegrid.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

const QString SettingsGroup = QStringLiteral("Settings");
const QString MapDirKey = QStringLiteral("mapDir");
const QString MapMultiplierKey = QStringLiteral("mapMultiplier");
const QString ViewportKey = QStringLiteral("viewportWorldLocation");
const QString LinkAllQuestionKey = QStringLiteral("linkAllQuestionPoints");
const QString DeleteQuestionKey = QStringLiteral("deleteQuestionPoints");
const QString SafetyCopyLimitKey = QStringLiteral("safetyCopyLimitMB");

QVariant readSetting(const QString& key)
{
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.beginGroup(SettingsGroup);
    return settings.value(key);
}

void writeSetting(const QString& key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.beginGroup(SettingsGroup);
    settings.setValue(key, value);
}

// Whole world units stay inside the int range: a float position at or beyond
// its ends (the float nearest to INT_MAX is 2^31) is held at the nearest end.
int clampToInt(double value)
{
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Nearest whole world unit, halves toward positive infinity (9.5 -> 10, -9.5 -> -9).
int roundHalfUp(float value)
{
    return clampToInt(std::floor(static_cast<double>(value) + 0.5));
}

int truncateTowardZero(float value)
{
    return clampToInt(std::trunc(static_cast<double>(value)));
}

} // namespace

WorldMap::WorldMap(QObject* parent)
    : QObject(parent)
    , m_playersModel(std::make_unique<PlayersModel>())
    , m_loader(std::make_unique<MapTileImageLoader>())
    , m_clock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    })
    , m_history(std::make_unique<RouteHistory>())
{
    qRegisterMetaType<std::shared_ptr<QImage>>("std::shared_ptr<QImage>");

    m_mapPath = readSetting(MapDirKey).toString();
    const double multiplier = readSetting(MapMultiplierKey).toDouble();
    m_mapMultiplier = multiplier == 0.0 ? 1.0 : multiplier;
    m_viewport = readSetting(ViewportKey).toRect();
    m_safetyCopyFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QStringLiteral("/safety-copies");
}

int WorldMap::linkAllQuestionPoints()
{
    return readSetting(LinkAllQuestionKey).isValid() ? readSetting(LinkAllQuestionKey).toInt()
                                                     : LinkAllQuestionPoints;
}

int WorldMap::deleteQuestionPoints()
{
    return readSetting(DeleteQuestionKey).isValid() ? readSetting(DeleteQuestionKey).toInt()
                                                    : DeleteQuestionPoints;
}

qint64 WorldMap::safetyCopyLimitBytes()
{
    const QVariant limit = readSetting(SafetyCopyLimitKey);
    return (limit.isValid() ? limit.toLongLong() : SafetyCopyLimitMB) * 1024 * 1024;
}

WorldMap::~WorldMap()
{
    dropAllTiles();
    m_history->setDatabase(nullptr);
    m_loader.reset();
    m_playersModel.reset();
    m_database.reset();
}

void WorldMap::setDatabasePath(const QString& path)
{
    m_recordingLocked = false;
    m_history->setDatabase(nullptr);
    if (path.isEmpty()) {
        m_database.reset();
        emit openDatabaseChanged(QString());
        emit graphChanged(GraphChange::everything());
        return;
    }
    // The copy is taken before the store may change the file (deleting
    // orphan links when opening).
    QString safetyCopy;
    if (QFileInfo(path).isFile()) {
        QString message;
        if (SafetyCopy::make(path, m_safetyCopyFolder, safetyCopyLimitBytes(), &safetyCopy,
                             &message)
            != SafetyCopy::Result::Made) {
            emit databaseNotice(message);
        }
    }
    auto store = std::make_unique<GpsDatabase>(path);
    connect(store.get(), &GpsDatabase::editFailed, this, &WorldMap::databaseEditFailed);
    connect(store.get(), &GpsDatabase::changed, this, &WorldMap::graphChanged);
    connect(store.get(), &GpsDatabase::selectionChanged, this, &WorldMap::selectionChanged);
    connect(store.get(), &GpsDatabase::lockWaitStarted, this, &WorldMap::databaseLockWaitStarted);
    connect(store.get(), &GpsDatabase::lockWaitEnded, this, &WorldMap::databaseLockWaitEnded);
    if (store->isOpen()) {
        // The new store exists before the old one goes.
        m_database = std::move(store);
        emit openDatabaseChanged(path);
    } else {
        // A store that is not open is never kept: every caller treats a null
        // database as "none open" and stays safe.
        const QString error = store->errorString();
        store.reset();
        m_database.reset();
        // A file that is not a route database is not worth a copy.
        if (!safetyCopy.isEmpty())
            QFile::remove(safetyCopy);
        emit openDatabaseChanged(QString());
        emit databaseOpenFailed(error);
    }
    m_history->setDatabase(m_database.get());
    emit graphChanged(GraphChange::everything());
}

void WorldMap::setMapPath(const QString& dir)
{
    m_mapPath = dir;
    m_missingTiles.clear();
    dropAllTiles();
    writeSetting(MapDirKey, dir);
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
    m_mapMultiplier = multiplier;
    writeSetting(MapMultiplierKey, multiplier);
}

void WorldMap::centerOn(int x, int y)
{
    const int width = m_viewport.right() - m_viewport.left();
    const int height = m_viewport.bottom() - m_viewport.top();
    const QPoint topLeft(x - width / 2, y - height / 2);
    m_viewport = QRect(topLeft, topLeft + QPoint(width, height));
    emit viewportMoved();
}

void WorldMap::saveViewport()
{
    writeSetting(ViewportKey, m_viewport);
}

void WorldMap::updateTiles()
{
    const QRect range = TileGrid::wantedRange(m_viewport);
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
        unloadOneFarTile(range);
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

void WorldMap::unloadOneFarTile(const QRect& wantedRange)
{
    // Only tiles the view has finished with: still-loading or unbound tiles
    // stay, and one tile per call spreads the freeing over several frames.
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto& tile) {
        return tile->bound && tile->painted && !tile->tileRect().intersects(wantedRange)
               && tile->texture();
    });
    if (it == m_tiles.end()) {
        return;
    }
    emit contextUpdateStarted();
    const MapTile& tile = **it;
    tile.texture()->destroy();
    if (const auto vertexArray = tile.vertexArray()) {
        vertexArray->destroy();
    }
    if (const auto vertexBuffer = tile.vertexBuffer()) {
        vertexBuffer->destroy();
    }
    m_tiles.erase(it);
    emit contextUpdateEnded();
}

void WorldMap::dropAllTiles()
{
    emit contextUpdateStarted();
    m_tiles.clear();
    emit contextUpdateEnded();
}

void WorldMap::applyReports(const ZelvarReportBatch& batch)
{
    const qint64 now = m_clock();
    // Characters first seen in this batch, listed together at the end.
    std::unordered_map<quint32, std::shared_ptr<CustomGameObject>> added;
    bool moved = false;
    quint32 firstRenamed = std::numeric_limits<quint32>::max();
    quint32 lastRenamed = 0;
    bool renamed = false;
    for (const ZelvarObjectInfo& info : batch.infos) {
        std::shared_ptr<CustomGameObject> player = m_playersModel->findPlayer(info.objId);
        if (!player) {
            std::shared_ptr<CustomGameObject>& slot = added[info.objId];
            if (!slot) {
                slot = std::make_shared<CustomGameObject>();
            }
            player = slot;
        } else if (player->name() != info.name) {
            renamed = true;
            firstRenamed = std::min(firstRenamed, info.objId);
            lastRenamed = std::max(lastRenamed, info.objId);
        }
        const QVector3D position(static_cast<float>(info.x), static_cast<float>(info.y),
                                 static_cast<float>(info.z));
        moved = moved || position != player->position();
        player->setPosition(position);
        player->setName(info.name);
        player->setObjId(info.objId);
        player->setLastUpdate(now);
    }
    if (!added.empty()) {
        std::vector<std::shared_ptr<CustomGameObject>> players;
        players.reserve(added.size());
        for (auto& entry : added) {
            players.push_back(std::move(entry.second));
        }
        m_playersModel->addPlayers(std::move(players));
    }
    if (renamed) {
        m_playersModel->playersChanged(m_playersModel->rowOf(firstRenamed),
                                       m_playersModel->rowOf(lastRenamed));
    }
    // Only the latest position counts for the map: it is centred once. The
    // chosen character is looked for after the listing, which chooses the
    // first character to arrive in an empty list.
    if (m_followToObjectLocation
        && std::any_of(
            batch.infos.begin(), batch.infos.end(),
            [this](const ZelvarObjectInfo& info) { return info.objId == m_recordedObjId; })) {
        if (const auto player = m_playersModel->findPlayer(*m_recordedObjId)) {
            centerOn(roundHalfUp(player->position().x()), roundHalfUp(player->position().y()));
        }
    }
    if (moved || !added.empty()) {
        emit charactersChanged();
    }

    GpsDatabase* const database = m_database.get();
    if (!m_recordedObjId || !m_addPointOnFollowedObject || !database) {
        return;
    }
    bool recording = false;
    for (const ZelvarObjectMovingInfo& info : batch.movings) {
        if (info.objId != *m_recordedObjId) {
            continue;
        }
        // Recording switched off, or another database opened, by a receiver.
        if (!m_addPointOnFollowedObject || m_database.get() != database) {
            break;
        }
        if (!recording) {
            // Reports that arrive while an edit waits for the file are not
            // queued behind it: they are not recorded, and the user is told.
            if (database->isWaitingForLock()) {
                emit databaseEditFailed(
                    tr("Перемещение персонажа не записано: файл заблокирован другой программой"));
                return;
            }
            recording = true;
            database->beginTransaction(m_recordingLocked ? 0 : -1);
            database->nameEdit(RouteEdit::Kind::RecordPoint);
        }
        emit pointAdded(info.x, info.y, info.z);
    }
    if (recording && m_database.get() == database) {
        const bool saved = database->commitTransaction();
        m_recordingLocked = !saved && database->lastFailureWasLock();
    }
}

void WorldMap::updateGameObjectInfo(ZelvarObjectInfo info)
{
    ZelvarReportBatch batch;
    batch.infos.push_back(std::move(info));
    applyReports(batch);
}

void WorldMap::updateGameObjectMoving(ZelvarObjectMovingInfo info)
{
    ZelvarReportBatch batch;
    batch.movings.push_back(info);
    applyReports(batch);
}

void WorldMap::addSimplePointOnSelectedObject()
{
    if (!m_recordedObjId || !m_database) {
        return;
    }
    const std::shared_ptr<CustomGameObject> player = m_playersModel->findPlayer(*m_recordedObjId);
    if (!player) {
        return;
    }
    const QVector3D position = player->position();
    m_database->beginTransaction();
    m_database->nameEdit(RouteEdit::Kind::AddPointAtCharacter);
    emit pointAdded(roundHalfUp(position.x()), roundHalfUp(position.y()),
                    truncateTowardZero(position.z()));
    m_database->commitTransaction();
}

void WorldMap::setObjectToRecord(int index)
{
    if (index < 0 || index >= m_playersModel->rowCount()) {
        m_recordedObjId.reset();
    } else {
        m_recordedObjId = m_playersModel->objIdAt(index);
    }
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
    if (!m_database) {
        return;
    }
    if (m_confirmDelete) {
        const size_t points = m_database->selectedPoints().size();
        if (points > size_t(std::max(0, deleteQuestionPoints())) && !m_confirmDelete(int(points))) {
            return;
        }
    }
    m_database->removeSelectedPoints();
}

void WorldMap::removeSelectedObjectsLink()
{
    if (m_database) {
        m_database->removeLinksOfSelectedPoints();
    }
}

void WorldMap::linkAllSelectedObjects()
{
    if (!m_database) {
        return;
    }
    if (m_confirmLinkAll
        && m_database->selectedPoints().size() > size_t(std::max(0, linkAllQuestionPoints()))) {
        const qint64 links = m_database->linkAllCount();
        if (links > 0 && !m_confirmLinkAll(links)) {
            return;
        }
    }
    m_database->linkAllSelectedPoints();
}

void WorldMap::selectPointsInRect(QRect rect)
{
    // A drag toward the upper left gives left > right or top > bottom; the
    // area meant is the one between the two corners either way.
    const int left = std::min(rect.left(), rect.right());
    const int right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom());
    const int bottom = std::max(rect.top(), rect.bottom());
    // A click without a real drag selects nothing and leaves the selection.
    if (right - left + 1 <= 2 && bottom - top + 1 <= 2) {
        return;
    }
    if (m_database) {
        m_database->beginTransaction();
        for (const auto& entry : m_database->points()) {
            GpsPoint* point = entry.second.get();
            const int x = roundHalfUp(point->position().x());
            const int y = roundHalfUp(point->position().y());
            m_database->setPointSelected(point, x >= left && x <= right && y >= top && y <= bottom);
        }
        m_database->commitTransaction();
    }
}

#include "moc_worldmap.cpp"
