#include "world/worldmap.h"

#include "app/settings.h"
#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"
#include "database/safetycopy.h"
#include "parallel/idranges.h"
#include "parallel/threadsplit.h"
#include "spatial/cellkey.h"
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
#include <QStandardPaths>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>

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
    , m_clock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    })
    , m_history(std::make_unique<RouteHistory>())
{
    qRegisterMetaType<std::shared_ptr<QImage>>("std::shared_ptr<QImage>");

    m_mapPath = Settings::mapDir();
    m_view = Viewport(Settings::viewportWorldLocation(), Settings::mapMultiplier());
    // The timer only says when to look; the ages themselves come from the
    // clock, so a test that sets the clock sees the same decisions.
    m_ageTimer.setInterval(AgeCheckIntervalMs);
    connect(&m_ageTimer, &QTimer::timeout, this, &WorldMap::checkCharacterAges);
    m_ageTimer.start();

    // First of all receivers: whoever reacts to a change may ask for the
    // grids already.
    connect(this, &WorldMap::graphChanged, this, &WorldMap::updatePointGrids);
    m_safetyCopyFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QStringLiteral("/safety-copies");
    m_outsideChangeTimer.setInterval(OutsideChangeIntervalMs);
    connect(&m_outsideChangeTimer, &QTimer::timeout, this, &WorldMap::checkOutsideChanges);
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
    // The chain recorded so far belongs to the previous file.
    m_recording.startRun();
    m_history->setDatabase(nullptr);
    if (path.isEmpty()) {
        m_outsideChangeTimer.stop();
        m_database.reset();
        emit openDatabaseChanged(QString());
        emit databaseReplaced();
        emit graphChanged(GraphChange::everything());
        return;
    }
    // The previous graph is closed and freed before the next one loads, so
    // that two graphs are never held at once; its users let go of it at
    // once, before the new store may ask about orphan links.
    if (m_database) {
        m_database.reset();
        emit databaseReplaced();
        emit graphChanged(GraphChange::everything());
    }
    // The copy shows the file as it was before the store may change it
    // (deleting orphan links when opening): the store opens once the copy's
    // read transaction holds that state, and loads while the copy is taken
    // on a thread of its own.
    QString safetyCopy;
    QString copyMessage;
    SafetyCopy::Result copyResult = SafetyCopy::Result::Made;
    std::thread copier;
    if (QFileInfo(path).isFile()) {
        std::promise<void> readStarted;
        std::future<void> started = readStarted.get_future();
        copier = std::thread([&, folder = m_safetyCopyFolder,
                              limit = qint64(Settings::safetyCopyLimitMB()) * 1024 * 1024] {
            copyResult = SafetyCopy::make(path, folder, limit, &safetyCopy, &copyMessage,
                                          [&readStarted] { readStarted.set_value(); });
            // The copy's page cache went back into a heap of this thread's
            // own, which stays mapped unless handed back; handed back here,
            // while the store still loads.
            malloc_trim(0);
        });
        started.wait();
    }
    auto store = std::make_unique<GpsDatabase>(path);
    if (copier.joinable()) {
        copier.join();
        if (copyResult != SafetyCopy::Result::Made) {
            emit databaseNotice(copyMessage);
        }
    }
    connect(store.get(), &GpsDatabase::editFailed, this, &WorldMap::databaseEditFailed);
    connect(store.get(), &GpsDatabase::changed, this, &WorldMap::graphChanged);
    connect(store.get(), &GpsDatabase::selectionChanged, this, &WorldMap::selectionChanged);
    connect(store.get(), &GpsDatabase::lockWaitStarted, this, &WorldMap::databaseLockWaitStarted);
    connect(store.get(), &GpsDatabase::lockWaitEnded, this, &WorldMap::databaseLockWaitEnded);
    connect(store.get(), &GpsDatabase::reloaded, this,
            [this](const GraphChange& change) { emit databaseNotice(describeReload(change)); });
    connect(store.get(), &GpsDatabase::fileLost, this,
            [this, path](bool replaced) { emit databaseFileLost(path, replaced); });
    if (store->isOpen()) {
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
    if (m_database)
        m_outsideChangeTimer.start();
    else
        m_outsideChangeTimer.stop();
    emit databaseReplaced();
    emit graphChanged(GraphChange::everything());
}

const PointGrid& WorldMap::pointGrid() const
{
    if (m_pointGridDirty) {
        m_pointGridDirty = false;
        rebuildPointGrid(&m_pointGrid, false);
    }
    return m_pointGrid;
}

void WorldMap::fillPointGrids() const
{
    pointGrid();
    namedPointGrid();
}

const PointGrid& WorldMap::namedPointGrid() const
{
    if (m_namedPointGridDirty) {
        m_namedPointGridDirty = false;
        rebuildPointGrid(&m_namedPointGrid, true);
    }
    return m_namedPointGrid;
}

void WorldMap::updatePointGrids(const GraphChange& change)
{
    if (change.isEverything() || !m_database) {
        // Fresh grids rather than cleared ones: a large graph's memory goes
        // back at once; they are filled when next asked for.
        m_pointGrid = PointGrid();
        m_namedPointGrid = PointGrid();
        std::vector<PointSelection::Entry>().swap(m_bandPoints);
        m_pointGridDirty = true;
        m_namedPointGridDirty = true;
        return;
    }
    if (m_pointGridDirty && m_namedPointGridDirty) {
        return;
    }
    for (PointId id : change.pointsRemoved()) {
        m_pointGrid.remove(id);
        m_namedPointGrid.remove(id);
    }
    const PointMap& points = m_database->points();
    const auto place = [&](PointId id) {
        const auto found = points.find(id);
        if (found == points.end()) {
            return;
        }
        GpsPoint* point = found->second.get();
        const QVector3D position = point->position();
        if (!m_pointGridDirty) {
            m_pointGrid.insert(id, position.x(), position.y(), point);
        }
        if (point->name().isEmpty()) {
            m_namedPointGrid.remove(id);
        } else if (!m_namedPointGridDirty) {
            m_namedPointGrid.insert(id, position.x(), position.y(), point);
        }
    };
    for (const auto* ids :
         {&change.pointsAdded(), &change.pointsMoved(), &change.pointsRenamed()}) {
        for (PointId id : *ids) {
            place(id);
        }
    }
}

void WorldMap::pointMovedInMemory(GpsPoint* point)
{
    const QVector3D position = point->position();
    m_pointGrid.move(point->id(), position.x(), position.y());
    m_namedPointGrid.move(point->id(), position.x(), position.y());
}

void WorldMap::rebuildPointGrid(PointGrid* grid, bool namedOnly) const
{
    if (!m_database) {
        return;
    }
    // One walk over the points finds the extent and the entries, split by
    // id ranges over a few threads that only read the store; the entries
    // go into the grid in id order, as one walk would put them.
    const PointMap& points = m_database->points();
    if (points.empty()) {
        grid->reset(int(PointGrid::DefaultCellSize));
        return;
    }
    struct Part
    {
        std::vector<PointGrid::Entry> entries;
        int left = std::numeric_limits<int>::max();
        int top = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        int bottom = std::numeric_limits<int>::min();
    };
    const int parts = ThreadSplit::partsFor(points.size(), 0, ThreadSplit::MinItemsPerWalk);
    const auto low = static_cast<quint64>(points.begin()->first);
    const quint64 width = static_cast<quint64>(points.rbegin()->first) - low;
    const std::vector<PointMap::const_iterator> bounds = idRangeBounds(points, parts);
    // The parts' entries are allocated here, with room for every id of
    // their range (room never written costs no memory), so that the walking
    // threads only fill them and nothing stays behind in their heaps.
    std::vector<Part> found(static_cast<std::size_t>(parts));
    for (std::size_t part = 0; part < found.size(); ++part) {
        if (bounds[part] == bounds[part + 1]) {
            continue;
        }
        const auto from = static_cast<quint64>(bounds[part]->first);
        const quint64 to = bounds[part + 1] == points.end()
                               ? low + width + 1
                               : static_cast<quint64>(bounds[part + 1]->first);
        found[part].entries.reserve(std::min<std::size_t>(to - from, points.size()));
    }
    ThreadSplit::run(parts, [&](int part) {
        Part& p = found[std::size_t(part)];
        for (auto entry = bounds[std::size_t(part)]; entry != bounds[std::size_t(part) + 1];
             ++entry) {
            const QVector3D position = entry->second->position();
            p.left = std::min(p.left, PointGrid::roundHalfUp(position.x()));
            p.right = std::max(p.right, PointGrid::roundHalfUp(position.x()));
            p.top = std::min(p.top, PointGrid::roundHalfUp(position.y()));
            p.bottom = std::max(p.bottom, PointGrid::roundHalfUp(position.y()));
            if (!namedOnly || !entry->second->name().isEmpty()) {
                p.entries.push_back(
                    {entry->first, position.x(), position.y(), entry->second.get()});
            }
        }
    });
    Part all;
    std::size_t count = 0;
    for (const Part& p : found) {
        all.left = std::min(all.left, p.left);
        all.right = std::max(all.right, p.right);
        all.top = std::min(all.top, p.top);
        all.bottom = std::max(all.bottom, p.bottom);
        count += p.entries.size();
    }
    // Cells sized for the whole graph as loaded, in both grids; later edits
    // keep them.
    grid->reset(PointGrid::cellSizeFor(
        QRect(QPoint(all.left, all.top), QPoint(all.right, all.bottom)), points.size()));
    grid->reserve(count);
    for (const Part& p : found) {
        for (const PointGrid::Entry& entry : p.entries) {
            grid->insert(entry.id, entry.x, entry.y, entry.value);
        }
    }
}

void WorldMap::setMapPath(const QString& dir)
{
    m_mapPath = dir;
    m_missingTiles.clear();
    m_missingCells.clear();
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
    m_missingCells.clear();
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
    if (m_missingTiles.size() > MissingCellLimit) {
        forgetMissingCellsOutside(range);
    }
    for (int column = range.left(); column <= range.right(); ++column) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QPoint cell(column, row);
            const qint64 key = CellKey::make(column, row);
            if (m_tileByCell.count(key) || m_missingCells.count(key)) {
                continue;
            }
            auto tile = std::make_shared<MapTile>(QRect(cell, cell));
            m_tiles.push_back(tile);
            m_tileByCell.emplace(key, tile);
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
    const auto it = m_tileByCell.find(CellKey::make(column, row));
    return it == m_tileByCell.end() ? nullptr : it->second;
}

void WorldMap::forgetMissingCellsOutside(const QRect& wantedRange)
{
    const auto outside = [&](const QPoint& cell) { return !wantedRange.contains(cell); };
    for (const QPoint& cell : m_missingTiles) {
        if (outside(cell)) {
            m_missingCells.erase(CellKey::make(cell.x(), cell.y()));
        }
    }
    m_missingTiles.erase(std::remove_if(m_missingTiles.begin(), m_missingTiles.end(), outside),
                         m_missingTiles.end());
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
        m_tileByCell.erase(CellKey::make(tile.tileRect().left(), tile.tileRect().top()));
    }
    m_tiles.erase(far, m_tiles.end());
    emit contextUpdateEnded();
}

void WorldMap::dropAllTiles()
{
    emit contextUpdateStarted();
    m_tiles.clear();
    m_tileByCell.clear();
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
    bool revived = false;
    for (const ZelvarObjectInfo& info : batch.infos) {
        std::shared_ptr<CustomGameObject> player = m_playersModel->findPlayer(info.objId);
        if (!player) {
            std::shared_ptr<CustomGameObject>& slot = added[info.objId];
            if (!slot) {
                slot = std::make_shared<CustomGameObject>();
            }
            player = slot;
        } else if (player->name() != info.name || player->isStale() || player->disconnectedAt()) {
            // Renamed, or back to life: the list shows it anew.
            revived = revived || player->isStale() || player->disconnectedAt();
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
        player->setStale(false);
        player->setDisconnectedAt(std::nullopt);
        player->addTrailPoint(now, position);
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
    if (m_followToObjectLocation && !m_followPaused
        && std::any_of(
            batch.infos.begin(), batch.infos.end(),
            [this](const ZelvarObjectInfo& info) { return info.objId == m_recordedObjId; })) {
        centerOnChosenCharacter();
    }
    if (moved || revived || !added.empty()) {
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
        const RecordingPolicy::Step step =
            m_recording.decide({double(info.x), double(info.y), double(info.z)},
                               [this](const RecordingPolicy::Position& at, double within) {
                                   return nearestPoint(at, within);
                               });
        switch (step.action) {
        case RecordingPolicy::Action::Skip:
            break;
        case RecordingPolicy::Action::AddNewChain:
            database->clearSelection();
            emit pointAdded(info.x, info.y, info.z);
            break;
        case RecordingPolicy::Action::Add:
            emit pointAdded(info.x, info.y, info.z);
            break;
        case RecordingPolicy::Action::SnapNewChain:
            database->clearSelection();
            emit pointReached(step.pointId);
            break;
        case RecordingPolicy::Action::Snap:
            emit pointReached(step.pointId);
            break;
        }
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
    const std::optional<quint32> before = m_recordedObjId;
    if (index < 0 || index >= m_playersModel->rowCount()) {
        m_recordedObjId.reset();
    } else {
        m_recordedObjId = m_playersModel->objIdAt(index);
    }
    // The chosen character is drawn apart from the others.
    if (m_recordedObjId != before) {
        emit charactersChanged();
    }
}

void WorldMap::setFollowToObjectLocation(bool followToObjectLocation)
{
    m_followToObjectLocation = followToObjectLocation;
    if (m_followPaused) {
        m_followPaused = false;
        emit followPausedChanged(false);
    }
}

void WorldMap::setAddPointOnFollowedObject(bool addPointOnFollowedObject)
{
    if (addPointOnFollowedObject && !m_addPointOnFollowedObject)
        m_recording.startRun();
    m_addPointOnFollowedObject = addPointOnFollowedObject;
    emit viewportMoved();
}

void WorldMap::pauseFollowing()
{
    if (!m_followToObjectLocation || m_followPaused)
        return;
    m_followPaused = true;
    emit followPausedChanged(true);
}

void WorldMap::resumeFollowing()
{
    if (!m_followToObjectLocation || !m_followPaused)
        return;
    m_followPaused = false;
    emit followPausedChanged(false);
    centerOnChosenCharacter();
}

void WorldMap::centerOnChosenCharacter()
{
    if (!m_recordedObjId)
        return;
    if (const auto player = m_playersModel->findPlayer(*m_recordedObjId))
        centerOn(roundHalfUp(player->position().x()), roundHalfUp(player->position().y()));
}

void WorldMap::markDisconnected(const QVector<quint32>& objIds)
{
    const qint64 now = m_clock();
    bool changed = false;
    for (const quint32 objId : objIds) {
        const auto player = m_playersModel->findPlayer(objId);
        if (!player || player->disconnectedAt())
            continue;
        player->setDisconnectedAt(now);
        const int row = m_playersModel->rowOf(objId);
        m_playersModel->playersChanged(row, row);
        changed = true;
    }
    if (changed)
        emit charactersChanged();
}

void WorldMap::removeCharacter(quint32 objId)
{
    if (!m_playersModel->findPlayer(objId))
        return;
    m_playersModel->removePlayer(objId);
    emit charactersChanged();
}

void WorldMap::checkCharacterAges()
{
    const qint64 now = m_clock();
    std::vector<quint32> gone;
    bool changed = false;
    for (const auto& entry : m_playersModel->players()) {
        CustomGameObject& player = *entry.second;
        // The chosen character stays, marked, until another is chosen:
        // removing it would hand following and recording to whichever
        // character the list chooses next.
        if (const auto at = player.disconnectedAt();
            at && now - *at >= RemoveDisconnectedAfterMs && entry.first != m_recordedObjId) {
            gone.push_back(entry.first);
            continue;
        }
        changed = player.trimTrail(now) || changed;
        const bool stale = player.lastUpdate() && now - *player.lastUpdate() >= StaleAfterMs;
        if (stale != player.isStale()) {
            player.setStale(stale);
            const int row = m_playersModel->rowOf(entry.first);
            m_playersModel->playersChanged(row, row);
        }
        // A silent character shows how long it has been silent: drawn anew
        // at every look.
        changed = changed || stale || player.disconnectedAt();
    }
    for (const quint32 objId : gone)
        m_playersModel->removePlayer(objId);
    if (changed || !gone.empty())
        emit charactersChanged();
}

std::optional<RecordingPolicy::NearPoint>
WorldMap::nearestPoint(const RecordingPolicy::Position& at, double within) const
{
    std::optional<RecordingPolicy::NearPoint> nearest;
    if (!m_database || !(within >= 0))
        return nearest;
    const PointMap& points = m_database->points();
    double best = 0;
    const auto consider = [&](PointId id) {
        const auto found = points.find(id);
        if (found == points.end())
            return;
        const QVector3D p = found->second->position();
        const RecordingPolicy::Position position{double(p.x()), double(p.y()), double(p.z())};
        const double distance = RecordingPolicy::distance(at, position);
        if (distance <= within
            && (!nearest || distance < best || (distance == best && id < nearest->id))) {
            best = distance;
            nearest = RecordingPolicy::NearPoint{id, position};
        }
    };
    // Every point within the distance lies within it in x and y as well; the
    // grid places points by their rounded positions, hence the extra unit.
    pointGrid().forEachCandidate(PointGrid::around(QRectF(at.x, at.y, 0, 0), within + 1),
                                 [&](const PointGrid::Entry& entry) { consider(entry.id); });
    // The grid follows the change notifications, sent when a transaction
    // ends: points recorded earlier in the open one are not in it yet.
    const GraphChange& pending = m_database->pendingChange();
    for (PointId id : pending.pointsAdded())
        consider(id);
    for (PointId id : pending.pointsMoved())
        consider(id);
    return nearest;
}

std::optional<RecordingPolicy::NearPoint>
WorldMap::nearestPoint(const RecordingPolicy::Position& at) const
{
    if (!m_database || m_database->points().empty())
        return std::nullopt;
    // The nearest point lies within the first reach that holds any point:
    // the reach doubles from a few cells until one does, so that the cells
    // looked at stay about those within twice its distance.
    constexpr double FirstReach = 256.0;
    for (double within = FirstReach; std::isfinite(within); within *= 2) {
        if (auto found = nearestPoint(at, within))
            return found;
    }
    return std::nullopt;
}

GpsPoint* WorldMap::markerAt(const QPoint& pixel, double radius) const
{
    if (!m_database)
        return nullptr;
    const Viewport shown = view();
    const QPoint world = shown.screenToWorld(pixel);
    // Markers within the radius lie within this many world units in x and y;
    // one pixel and one unit more for the rounding of both positions.
    const double reach = (radius + 1) * shown.multiplier() + 1;
    const QPointF at(pixel);
    GpsPoint* hit = nullptr;
    double hitDistance = radius;
    pointGrid().forEachCandidate(
        PointGrid::around(QRectF(world, world), reach), [&](const PointGrid::Entry& entry) {
            const QVector3D position = entry.value->position();
            const QPointF screen = shown.worldToScreenF(
                QPointF(Viewport::roundToInt(position.x()), Viewport::roundToInt(position.y())));
            const double dx = screen.x() - at.x();
            const double dy = screen.y() - at.y();
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < hitDistance || (hit && d == hitDistance && entry.id < hit->id())) {
                hit = entry.value;
                hitDistance = d;
            }
        });
    return hit;
}

void WorldMap::prepareUpdatedTile(MapTile* tile)
{
    if (tile->texture()) {
        emit tileUpdated(tile);
    } else {
        const QPoint cell = tile->tileRect().topLeft();
        if (m_missingCells.insert(CellKey::make(cell.x(), cell.y())).second) {
            m_missingTiles.push_back(cell);
        }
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
        const size_t points = m_database->selectedCount();
        if (points > size_t(Settings::deleteQuestionPoints()) && !m_confirmDelete(int(points))) {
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
        && m_database->selectedCount() > size_t(Settings::linkAllQuestionPoints())) {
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
    if (m_database) {
        // The points inside come from the grid cells the rectangle covers
        // and become the whole selection at once.
        // The grid's ids order them without reading a point; the list's
        // storage serves the next band.
        m_bandPoints.clear();
        pointGrid().forEachInRect(QRect(QPoint(left, top), QPoint(right, bottom)),
                                  [this](const PointGrid::Entry& entry) {
                                      m_bandPoints.push_back({entry.id, entry.value});
                                  });
        m_database->setSelection(m_bandPoints);
    }
}

void WorldMap::checkOutsideChanges()
{
    if (!m_database || m_database->isFileLost() || (m_interactionBusy && m_interactionBusy()))
        return;
    m_database->checkForOutsideChanges();
}

QString WorldMap::describeReload(const GraphChange& change)
{
    QStringList parts;
    const auto add = [&parts](int count, const QString& first, const QString& next, bool* named) {
        if (count == 0)
            return;
        parts.append(*named ? next : first);
        *named = true;
    };
    bool points = false;
    add(int(change.pointsAdded().size()),
        tr("добавлено точек: %n", nullptr, int(change.pointsAdded().size())), QString(), &points);
    add(int(change.pointsRemoved().size()),
        tr("удалено точек: %n", nullptr, int(change.pointsRemoved().size())),
        tr("удалено: %n", nullptr, int(change.pointsRemoved().size())), &points);
    add(int(change.pointsMoved().size()),
        tr("перемещено точек: %n", nullptr, int(change.pointsMoved().size())),
        tr("перемещено: %n", nullptr, int(change.pointsMoved().size())), &points);
    add(int(change.pointsRenamed().size()),
        tr("переименовано точек: %n", nullptr, int(change.pointsRenamed().size())),
        tr("переименовано: %n", nullptr, int(change.pointsRenamed().size())), &points);
    bool links = false;
    add(int(change.linksAdded().size()),
        tr("добавлено связей: %n", nullptr, int(change.linksAdded().size())), QString(), &links);
    add(int(change.linksRemoved().size()),
        tr("удалено связей: %n", nullptr, int(change.linksRemoved().size())),
        tr("удалено: %n", nullptr, int(change.linksRemoved().size())), &links);
    bool rows = false;
    add(change.hiddenRowsChanged(),
        tr("изменено строк связей, не видных на карте: %n", nullptr, change.hiddenRowsChanged()),
        QString(), &rows);
    return tr("Перечитано: файл изменён другой программой: %1")
        .arg(parts.join(QStringLiteral(", ")));
}

#include "moc_worldmap.cpp"
