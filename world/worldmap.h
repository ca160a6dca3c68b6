#pragma once

#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"
#include "botlink/zelvarreportbatch.h"
#include "database/graphchange.h"
#include "database/pointselection.h"
#include "spatial/pointgrid.h"
#include "world/maptile.h"
#include "world/recordingpolicy.h"
#include "world/viewport.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GpsDatabase;
class MapTileImageLoader;
class PlayersModel;
class QImage;
class RouteHistory;

// The model behind the map view: the open route database, the characters
// reported by bot scripts, the viewport, zoom, map level and maps folder, and
// the map tiles with their background loader. Every change is announced by a
// signal; the view, the interaction layer and Core react to them. Lives on the
// GUI thread; only the tile loader has a thread of its own.
class WorldMap : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock: the time base of the characters'
    // report times.
    using Clock = std::function<qint64()>;

    // A character with no report for this long is drawn greyed.
    static constexpr qint64 StaleAfterMs = 10000;
    // A disconnected character is removed this long after its connection
    // closed.
    static constexpr qint64 RemoveDisconnectedAfterMs = 60000;
    // How often the characters' ages are looked at.
    static constexpr int AgeCheckIntervalMs = 1000;

    explicit WorldMap(QObject* parent = nullptr);
    ~WorldMap() override;

    // Replaces the steady system clock, so that a test can set the time.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    qint64 clockNow() const { return m_clock(); }

    // The open database, or null.
    GpsDatabase* database() const { return m_database.get(); }
    PlayersModel* playersModel() const { return m_playersModel.get(); }
    // The undo history of the open database.
    RouteHistory* history() const { return m_history.get(); }

    // Closes the previous database, announcing it, and then opens or creates
    // the one at path; an empty path only closes. An existing file is first
    // copied into the safety copy folder, unless it is larger than the limit
    // set (safetyCopyLimitMB, default 200 MB). The undo history starts
    // afresh.
    void setDatabasePath(const QString& path);
    // Where safety copies go; by default "safety-copies" in the user's
    // application data folder.
    void setSafetyCopyFolder(const QString& folder) { m_safetyCopyFolder = folder; }
    QString safetyCopyFolder() const { return m_safetyCopyFolder; }

    void setMapPath(const QString& dir);
    QString mapPath() const { return m_mapPath; }

    void setMapLevel(qint16 level);
    qint16 mapLevel() const { return m_mapLevel; }

    // World units per screen pixel, always within the zoom limits; the
    // setter takes the nearest valid value and saves it at once.
    double mapMultiplier() const { return m_view.multiplier(); }
    void setMapMultiplier(double multiplier);

    // World units, inclusive edges. The setter only stores, holding the
    // corners within the coordinates the map can show.
    QRect viewport() const { return m_view.rect(); }
    void setViewport(const QRect& viewport);
    // The viewport together with the multiplier, for conversions.
    const Viewport& view() const { return m_view; }
    void setView(const Viewport& view);
    // Moves the viewport, keeping its size, so that (x, y) is its centre.
    void centerOn(int x, int y);
    // Stores the viewport and the multiplier in the settings.
    void saveViewport();

    // With a maps folder set, requests the tiles wanted for the viewport,
    // and with unloading on, releases every tile beyond them. Called by the
    // view with its GL context current.
    void updateTiles();
    // A copy: the view walks it while painting.
    std::vector<std::shared_ptr<MapTile>> tiles() const { return m_tiles; }
    std::shared_ptr<MapTile> findTile(int column, int row) const;
    // Cells (column, row) whose file did not exist at the current level and
    // folder, in the order they were found. Beyond MissingCellLimit cells,
    // those outside the wanted range are forgotten (and asked for again when
    // wanted).
    const std::vector<QPoint>& missingTiles() const { return m_missingTiles; }
    static constexpr size_t MissingCellLimit = 4096;

    // Start values from the command line, applied by the view once it is ready.
    void setStartDatabasePath(const QString& path) { m_startDatabasePath = path; }
    QString startDatabasePath() const { return m_startDatabasePath; }
    void setStartPosition(const QPoint& position) { m_startPosition = position; }
    QPoint startPosition() const { return m_startPosition; }
    void setStartMapLevel(qint16 level) { m_startMapLevel = level; }
    qint16 startMapLevel() const { return m_startMapLevel; }

    // The open database's points by position (empty without a database),
    // and its named points alone, for the labels.
    const PointGrid& pointGrid() const;
    const PointGrid& namedPointGrid() const;
    // Whether both grids are filled. Each is filled when first asked for
    // after another database was opened; the view fills the rest once its
    // first frame is on screen (fillPointGrids), so that the first pick does
    // not wait for it.
    bool pointGridsFilled() const { return !m_pointGridDirty && !m_namedPointGridDirty; }
    void fillPointGrids() const;
    // A point of the open database moved in memory only (while dragged, or
    // put back after a drag): the grids follow it.
    void pointMovedInMemory(GpsPoint* point);
    // The stored point nearest to at in three dimensions within a distance
    // (of several at the same distance the one with the lowest id), looked
    // for among the point grid's entries within that distance in x and y
    // and the points the open transaction has added or moved so far.
    std::optional<RecordingPolicy::NearPoint> nearestPoint(const RecordingPolicy::Position& at,
                                                           double within) const;
    // The same without a limit: the stored point nearest to at, empty when
    // the database has none.
    std::optional<RecordingPolicy::NearPoint>
    nearestPoint(const RecordingPolicy::Position& at) const;
    // The point whose marker, at its position in whole world units, lies
    // nearest to a view pixel and less than radius view pixels from it (of
    // equally near ones the lowest id), looked for through the point grid;
    // null when there is none.
    GpsPoint* markerAt(const QPoint& pixel, double radius) const;

    void setUnloadTiles(bool unloadTiles) { m_unloadTiles = unloadTiles; }

    // Asked before linking all selected points when more than
    // Settings::linkAllQuestionPoints() are selected, with the number of
    // links it would add; false cancels. Without one, linking goes ahead.
    void setLinkAllConfirmation(std::function<bool(qint64 links)> confirm)
    {
        m_confirmLinkAll = std::move(confirm);
    }
    // Asked before deleting more than Settings::deleteQuestionPoints()
    // selected points at once, with their number; false cancels.
    void setDeleteConfirmation(std::function<bool(int points)> confirm)
    {
        m_confirmDelete = std::move(confirm);
    }
    // Other programs' changes to the open database are looked for every
    // interval (default OutsideChangeIntervalMs) and read in, except while
    // busy says a drag or a cell edit is in progress (then at a later tick).
    static constexpr int OutsideChangeIntervalMs = 500;
    void setOutsideChangeInterval(int ms) { m_outsideChangeTimer.setInterval(ms); }
    void setInteractionBusy(std::function<bool()> busy) { m_interactionBusy = std::move(busy); }
    // Builds the status bar text saying what a reload changed.
    static QString describeReload(const GraphChange& change);

    // The character chosen in the account list, if any.
    std::optional<quint32> recordedObjId() const { return m_recordedObjId; }
    // The record switch.
    bool isAddPointOnFollowedObject() const { return m_addPointOnFollowedObject; }
    // Points added by recording since it was last switched on.
    int recordedPointCount() const { return m_recording.pointsRecorded(); }
    void setRecordingOptions(const RecordingPolicy::Options& options)
    {
        m_recording.setOptions(options);
    }
    const RecordingPolicy::Options& recordingOptions() const { return m_recording.options(); }
    // The follow switch, and whether a pan or zoom of the user has paused it.
    bool isFollowing() const { return m_followToObjectLocation; }
    bool isFollowPaused() const { return m_followPaused; }

signals:
    // A tile has a new texture: the view builds its vertex data.
    void tileUpdated(MapTile* tile);
    // Characters or the map level changed: the view rebuilds its buffers.
    void elementsUpdated();
    // The open database's graph changed, or (everything) another database
    // was opened or closed.
    void graphChanged(const GraphChange& change);
    // Points of the open database were selected or deselected.
    void selectionChanged();
    // The database waits for, and then stops waiting for, a lock held by
    // another program.
    void databaseLockWaitStarted();
    void databaseLockWaitEnded();
    // A character was added, moved, greyed, disconnected or removed, or its
    // trail or silence changed: only the characters need drawing anew.
    void charactersChanged();
    // GL work on tiles outside the view's own steps happens between these two.
    void contextUpdateStarted();
    void contextUpdateEnded();
    void viewportMoved();
    // The open database was replaced or closed: whatever refers to points
    // of the previous one must let go of them.
    void databaseReplaced();
    // A point is to be added at a character's position.
    void pointAdded(int x, int y, int z);
    // Recording reached the existing point pointId: the chain goes on there.
    void pointReached(qint64 pointId);
    // Following was paused by a pan or zoom, or goes on again.
    void followPausedChanged(bool paused);
    // The chosen database could not be opened or is not a route database.
    void databaseOpenFailed(const QString& message);
    // The database now open, by the path it was opened with; empty when
    // none is open (closed, or the chosen one failed).
    void openDatabaseChanged(const QString& path);
    // An edit of the open database was not saved.
    void databaseEditFailed(const QString& message);
    // The open database's file at path was removed, or replaced by another
    // file (replaced): nothing more is written to it; the user may open the
    // path again or close the database.
    void databaseFileLost(const QString& path, bool replaced);
    // Something about the open database the user should read in passing,
    // e.g. that no safety copy was made.
    void databaseNotice(const QString& message);

public slots:
    // Applies one turn's reports of the bot server. The characters take the
    // latest of their info reports, new ones are listed together, and with
    // recording on every movement of the chosen character becomes a point,
    // in the order reported and in one transaction.
    void applyReports(const ZelvarReportBatch& batch);
    void updateGameObjectInfo(ZelvarObjectInfo info);
    void updateGameObjectMoving(ZelvarObjectMovingInfo info);
    void addSimplePointOnSelectedObject();
    void setObjectToRecord(int index);
    void setFollowToObjectLocation(bool followToObjectLocation);
    void setAddPointOnFollowedObject(bool addPointOnFollowedObject);
    // A pan or zoom of the user while following: the map stays where the
    // user put it until following is resumed.
    void pauseFollowing();
    // Following goes on and the map is centred on the chosen character.
    void resumeFollowing();
    // Marks the characters as disconnected; they are removed
    // RemoveDisconnectedAfterMs later unless they report again.
    void markDisconnected(const QVector<quint32>& objIds);
    // Takes the character out of the list at once.
    void removeCharacter(quint32 objId);
    // Greys the characters that went silent, trims the trails and removes the
    // characters disconnected long enough, all but the chosen one, by the
    // clock; run by a coarse timer.
    void checkCharacterAges();
    void prepareUpdatedTile(MapTile* tile);
    void loadTileFromImage(MapTile* tile, std::shared_ptr<QImage> image);
    void updateElements();
    void removeSelectedObjects();
    void removeSelectedObjectsLink();
    void linkAllSelectedObjects();
    void selectPointsInRect(QRect rect);
    // Reads in what other programs changed in the open database, unless an
    // interaction is in progress.
    void checkOutsideChanges();

private:
    void requestTileImage(MapTile* tile);
    void unloadFarTiles(const QRect& wantedRange);
    // Keeps only the missing cells inside the range.
    void forgetMissingCellsOutside(const QRect& wantedRange);
    void dropAllTiles();
    void centerOnChosenCharacter();
    std::unique_ptr<GpsDatabase> m_database;
    std::unique_ptr<PlayersModel> m_playersModel;
    qint16 m_mapLevel = 0;
    std::optional<quint32> m_recordedObjId;
    // A recorded step found the file locked: the next ones only try the
    // lock instead of waiting, so that reports do not queue up behind one
    // wait each, and the first that gets it carries on recording.
    bool m_recordingLocked = false;
    std::function<bool(qint64)> m_confirmLinkAll;
    std::function<bool(int)> m_confirmDelete;
    QString m_safetyCopyFolder;
    bool m_unloadTiles = true;
    bool m_followToObjectLocation = false;
    bool m_addPointOnFollowedObject = false;
    bool m_followPaused = false;
    RecordingPolicy m_recording;
    QTimer m_ageTimer;
    std::vector<std::shared_ptr<MapTile>> m_tiles;
    // m_tiles by cell key.
    std::unordered_map<qint64, std::shared_ptr<MapTile>> m_tileByCell;
    QString m_mapPath;
    QString m_startDatabasePath;
    QPoint m_startPosition;
    qint16 m_startMapLevel = 0;
    Viewport m_view;
    std::vector<QPoint> m_missingTiles;
    std::unordered_set<qint64> m_missingCells; // m_missingTiles by cell key
    std::unique_ptr<MapTileImageLoader> m_loader;
    // Follow each change of the graph; each is filled anew when first asked
    // for after another database was opened (the first frame needs only the
    // named points, picking and the band all of them).
    void updatePointGrids(const GraphChange& change);
    // Fills grid with the points (only the named ones, when namedOnly).
    void rebuildPointGrid(PointGrid* grid, bool namedOnly) const;
    mutable PointGrid m_pointGrid;
    mutable PointGrid m_namedPointGrid;
    mutable bool m_pointGridDirty = true;
    mutable bool m_namedPointGridDirty = true;
    // The points a band covers, kept for the next one's storage.
    std::vector<PointSelection::Entry> m_bandPoints;
    Clock m_clock;
    QTimer m_outsideChangeTimer;
    std::function<bool()> m_interactionBusy;
    // Declared after the database: destroyed first, while its steps can
    // still let go of it.
    std::unique_ptr<RouteHistory> m_history;
};
