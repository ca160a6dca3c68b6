#pragma once

#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "database/graphchange.h"
#include "database/loadpipeline.h"
#include "database/pointselection.h"
#include "database/routeedit.h"
#include "database/routeids.h"
#include "database/routestatements.h"
#include "graph/routerows.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector3D>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class RouteSnapshot;
struct sqlite3;

using PointMap = std::map<PointId, std::shared_ptr<GpsPoint>>; // ascending id
using LinkMap = std::map<LinkId, std::shared_ptr<GpsLink>>;

// One route database file and the graph loaded from it. Construction opens the
// file (creating the two tables when no file exists), loads every point and
// link and offers to delete links whose points are missing. Every edit then
// changes the in-memory graph and writes the change to the file at once, on a
// connection of this store's own.
//
// Memory mirrors the file: rows that join the same two points, in either
// direction, are one link in memory (two-way when any row is two-way or rows
// run both ways), and removing that link deletes all of them. Edits are
// grouped in transactions; each outermost one takes the file's write lock
// once, before its first change, and waits for it at most once (the busy
// timeout, spread over all its statements). When a statement or the commit
// fails, the transaction is rolled back, every in-memory change it made is
// undone, and editFailed() says once what was not saved and why. While it
// waits for a lock held by another program, the store keeps the event loop
// running for everything but user input.
//
// Other programs may change the file while it is open. checkForOutsideChanges()
// notices their commits (PRAGMA data_version on the store's own connection,
// which its own writes leave alone) and brings memory up to the file, keeping
// the objects, and so the selection, of points that stay. Every outermost
// edit checks the same first, and again once it holds the write lock; an edit
// naming a point or link another program has removed is refused with a
// message. A file removed or replaced under the store ends its connection:
// nothing more is written to the old file.
//
// A file that cannot be opened or is not a route database leaves the store
// empty and closed: isOpen() is false and errorString() says why.
class GpsDatabase : public QObject
{
    Q_OBJECT

public:
    enum class Axis { X, Y, Z };

    // Coordinates a point can be given: whole numbers the file's integer
    // reading holds and that memory's 32-bit floats hold exactly.
    static constexpr double CoordinateLimit = 16777216.0;

    explicit GpsDatabase(const QString& path, QObject* parent = nullptr);
    ~GpsDatabase() override;

    const PointMap& points() const { return m_points; }
    const LinkMap& links() const { return m_links; }

    // Inserts a new row and takes its id from the file. Empty when not saved.
    std::shared_ptr<GpsPoint> addPoint(int x, int y, int z, const QString& name);
    // Does nothing when the two points are already linked in either direction.
    void addLink(GpsPoint* start, GpsPoint* end, bool oneWay);
    // Each writes only the columns it changes; memory then holds exactly what
    // the file holds. False when nothing was saved (and memory is as before).
    bool renamePoint(const std::shared_ptr<GpsPoint>& point, const QString& name);
    // value is truncated toward zero, as the file stores it; non-finite
    // values and values beyond CoordinateLimit are refused.
    bool setPointCoordinate(const std::shared_ptr<GpsPoint>& point, Axis axis, double value);
    bool movePoint(const std::shared_ptr<GpsPoint>& point, int x, int y);
    // Deletes every row joining the link's two points.
    void removeLink(const std::shared_ptr<GpsLink>& link);
    void removeLinkBetween(GpsPoint* a, GpsPoint* b);
    // Removes every link of the point, then the point.
    void removePoint(const std::shared_ptr<GpsPoint>& point);

    void removeSelectedPoints();
    void removeLinksOfSelectedPoints();
    // Joins every pair of selected points not yet linked by a two-way link.
    void linkAllSelectedPoints();
    // How many links linkAllSelectedPoints would add now.
    qint64 linkAllCount() const;
    // In ascending id order; costs what is selected, not the whole graph.
    std::vector<std::shared_ptr<GpsPoint>> selectedPoints() const;
    size_t selectedCount() const { return m_selection.size(); }
    // The same points without a copy, for walks that need no ownership.
    const PointSelection& selection() const { return m_selection; }

    // Every link row the file holds, as the file holds them, in ascending id:
    // the links memory shows (each with its one-way state as shown) and the
    // rows it does not show, further rows joining a linked pair and rows
    // naming a missing point. Together with the points as rows this is what
    // a reader of the file gets, so checks over both give the same findings.
    std::vector<RouteLinkRow> linkRows() const;
    // Every point as a row, in ascending id.
    std::vector<RoutePointRow> pointRows() const;
    // The same in pieces, so that a copy of a large graph can let the event
    // loop run in between: up to count rows of the points (or the links
    // memory shows) with ids above after (all ids without one) are
    // appended; false once there are none left.
    bool appendPointRows(std::optional<PointId> after, size_t count,
                         std::vector<RoutePointRow>* rows) const;
    bool appendShownLinkRows(std::optional<LinkId> after, size_t count,
                             std::vector<RouteLinkRow>* rows) const;
    // The rows memory does not show, in ascending id.
    std::vector<RouteLinkRow> hiddenLinkRows() const;
    // Merges shown and hidden rows, both in ascending id, into file order.
    static std::vector<RouteLinkRow> mergeLinkRows(const std::vector<RouteLinkRow>& shown,
                                                   const std::vector<RouteLinkRow>& hidden);

    // Selection changes are announced by selectionChanged(), once per
    // outermost transaction when made inside one.
    void setPointSelected(GpsPoint* point, bool selected);
    // Makes points (in any order, repeats allowed) the whole selection;
    // pointers that are not this store's points are left out. Costs the
    // points given and those selected before, whatever the graph's size, and
    // announces nothing when the selection stays the same. Inside a
    // transaction a rollback brings back the selection as it was before.
    void setSelection(std::vector<GpsPoint*> points);
    // The same for the points of these ids (in any order, repeats allowed);
    // ids of no point are left out. Costs the ids given, looked up in
    // ascending order, and the points selected before.
    void setSelectionByIds(std::vector<PointId> ids);
    // The same for points as a grid of this store's points holds them, each
    // with its id (in any order, repeats allowed): ordered by those ids
    // before any point is read, then each point is read once, in id order,
    // to prove it is this store's point of that id. An entry that is not is
    // left out, and one whose id is not its point's counts under the
    // point's id.
    void setSelection(const std::vector<PointSelection::Entry>& entries);
    void clearSelection();

    // Groups the edits between them into one commit and one notification.
    // Pairs may nest; only the outermost pair talks to the file, and only
    // when an edit in it writes. lockWaitMs bounds the whole wait for the
    // write lock of the outermost transaction (-1: the busy timeout).
    void beginTransaction(int lockWaitMs = -1);
    // False when the transaction failed: the outermost one has then been
    // rolled back and memory brought back to the file.
    bool commitTransaction();

    // What the open outermost transaction has changed in memory so far (not
    // yet announced); empty outside one.
    const GraphChange& pendingChange() const { return m_pending; }

    // Names the edit of the open outermost transaction, for its step in the
    // undo history. Without a name the first edit in it names it.
    void nameEdit(RouteEdit::Kind kind);

    // Takes an edit announced by edited() back (undo) or makes it again, as
    // one outermost transaction of its own. Every row the edit wrote must
    // still be stored as the edit left it (as it found it, for redo);
    // otherwise, or when a write fails, nothing is changed, memory still
    // mirrors the file and editFailed() says message with its %1 replaced by
    // the reason. Redoing an insertion inserts the row with its old id.
    bool applyEdit(const RouteEdit& edit, bool undo, const QString& message);

    // The edit made while the store was being opened (deleting orphan links
    // when the user agreed), once; null if there was none.
    std::shared_ptr<const RouteEdit> takeOpeningEdit() { return std::move(m_openingEdit); }

    QString path() const { return m_path; }

    // Total time an outermost transaction may wait for locks held by other
    // programs.
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }
    int busyTimeout() const { return m_busyTimeoutMs; }
    // True while a statement waits for another program's lock; edits asked
    // for meanwhile are refused.
    bool isWaitingForLock() const { return m_inLockWait; }
    // Whether the last failed transaction failed because another program
    // held the file locked.
    bool lastFailureWasLock() const { return m_failureWasLock; }

    // Brings memory up to the file when another program has committed a
    // change to it since this store last read it, announcing the difference
    // by changed() and reloaded(); notices the file removed or replaced
    // (fileLost()). Costs one small statement and a stat() when nothing
    // changed. Does nothing inside a transaction or while a statement waits
    // for a lock, and does not wait for a lock itself: a file being written
    // is read at a later call. True when memory changed.
    bool checkForOutsideChanges();
    // Whether the file at path() is no longer the one opened (removed, or
    // another file put in its place); the store then writes nothing more.
    bool isFileLost() const { return m_fileLost; }

    // False when the file could not be opened or created, or is not a route
    // database, or it was lost.
    bool isOpen() const { return m_db != nullptr; }
    // Why the store is not open, naming the file; empty when open.
    QString errorString() const { return m_errorString; }

signals:
    // An edit failed: says what was not saved and why.
    void editFailed(const QString& message);
    // An outermost transaction applied these changes to memory and file; or
    // (everything) memory has been brought back to the file after a failure.
    void changed(const GraphChange& change);
    // An outermost transaction wrote these rows (after changed()). Not sent
    // for applyEdit() itself.
    void edited(const std::shared_ptr<const RouteEdit>& edit);
    void selectionChanged();
    // Memory was brought up to the file after another program changed it;
    // sent after changed() with the same, exact change.
    void reloaded(const GraphChange& change);
    // The file at path() was removed, or replaced by another file (replaced);
    // the store's connection to the old one is closed.
    void fileLost(bool replaced);
    // A statement has started and stopped waiting for another program's lock.
    void lockWaitStarted();
    void lockWaitEnded();

private:
    // One in-memory change of the open transaction, enough to undo it.
    struct JournalEntry
    {
        enum Kind {
            PointAdded,
            PointRemoved,
            PointChanged,
            LinkAdded,
            LinkRemoved,
            LinksCleared,
            OrphansRemoved,
            ExtraRowsChanged,
            Selection,
            SelectionReplaced
        };
        Kind kind;
        std::shared_ptr<GpsPoint> point;
        std::shared_ptr<GpsLink> link;
        QVector3D position;
        QString name;
        bool selected = false;
        // LinkRemoved: the point whose list was emptied beforehand (the link
        // is only re-attached to its other end); LinksCleared: that list.
        GpsPoint* clearedPoint = nullptr;
        GpsPoint::LinkList links;
        // LinkRemoved: the further rows of the pair; OrphansRemoved: the
        // orphan rows naming the point; ExtraRowsChanged: the further rows
        // of the link before.
        std::vector<LinkId> extraRows;
        // ExtraRowsChanged: the link's direction before.
        bool oneWay = false;
        // SelectionReplaced: the selection before.
        std::vector<PointSelection::Entry> selection = {};
    };

    bool open(bool create);
    bool isRouteDatabase();
    bool createTables();
    // Ids and points in the order they were read.
    using LoadedPoints = std::vector<std::pair<PointId, GpsPoint*>>;
    // What building the graph from the rows keeps until the last row.
    struct LoadState
    {
        LoadedPoints loaded;
        // Points by id, when the ids are dense; otherwise empty.
        std::vector<GpsPoint*> byId;
        bool linksStarted = false;
        std::vector<LinkId> orphanIds;
        // The row that stopped the load: its id is already held.
        std::optional<PointId> duplicatePoint;
        std::optional<LinkId> duplicateLink;
    };
    // Loads every point and link; false (the store closed, errorString()
    // set) when the file cannot be read to the end.
    bool load(std::vector<LinkId>* orphanIds);
    bool readPoints(LoadPipeline& pipeline, QString* reason);
    bool readLinks(LoadPipeline& pipeline, QString* reason);
    // Steps through the rows of sql, handing each to addRow and then to the
    // pipeline; false when a row stops the pipeline or the read fails
    // (reason set).
    template <typename AddRow>
    bool readRows(LoadPipeline& pipeline, const char* sql, QString* reason, AddRow&& addRow);
    bool buildRows(const LoadPipeline::Batch& batch, LoadState* state);
    void indexLoadedPoints(LoadState* state) const;
    bool buildLink(const LoadPipeline::LinkRow& row, LoadState* state);
    void readFailed(const QString& reason);
    void askAboutOrphans(const std::vector<LinkId>& orphanIds);
    void close();

    GpsPoint* makePoint(int x, int y, int z, const QString& name, PointId id);
    // Marks a point as held by this store, or as held by none.
    void markStored(GpsPoint* point, bool stored) const;
    // Takes every point out of memory, unmarked, and the selection with them.
    void dropPoints();
    GpsLink* makeLink(GpsPoint* start, GpsPoint* end, bool oneWay, LinkId id);

    bool isStored(const GpsPoint* point) const { return point && point->m_store == m_serial; }
    // Makes entries, this store's points in ascending id without repeats,
    // the whole selection (see setSelection).
    void replaceSelection(std::vector<PointSelection::Entry> entries);
    // Puts entries in place of the selection, with one notification or,
    // inside a transaction, one journal entry. The flags must be those of
    // entries already, and entries must differ from the selection.
    void takeSelection(std::vector<PointSelection::Entry> entries);
    // isStored(), saying with message (its %1 the reason) when the point was
    // removed by another program.
    bool stillStored(const GpsPoint* point, const QString& message);
    bool canEdit(const QString& message);

    // Outside changes. The current data_version, or -1 when it cannot be
    // read now (never waiting for a lock).
    qint64 dataVersion();
    // Checks the file and reads it again when its data_version differs from
    // the one memory reflects; true when memory changed.
    bool refresh();
    // Reads the whole file (inside the open transaction, if any); applied
    // gets what changed, and is left alone when the file cannot be read.
    // True when memory changed.
    bool reload(GraphChange* applied = nullptr);
    // Brings memory to the snapshot: links that went, points that went,
    // points added or changed, links added. Kept objects stay, with their
    // selection. Journals nothing: inside a transaction it runs before the
    // first write, and a rollback returns the file to what memory now holds.
    GraphChange applySnapshot(const RouteSnapshot& snapshot, bool* selectionLost);
    void retire(std::shared_ptr<GpsPoint> point, std::shared_ptr<GpsLink> link);
    // Before an edit of the selection: reads outside changes first; false
    // (said with message) when selected points were removed elsewhere.
    bool refreshSelection(const QString& message);
    void rememberFile();
    bool checkFile();
    bool startWriting(const QString& message);
    bool run(const QByteArray& sql);
    int step(sqlite3_stmt* statement);
    bool lastInsertId(qint64* id);
    void failTransaction(const QString& message);
    bool finishTransaction();
    void rollBack();
    void undoJournal();

    bool insertLink(GpsPoint* start, GpsPoint* end, bool oneWay);
    void dropLink(const std::shared_ptr<GpsLink>& link, GpsPoint* cleared);
    bool removeStoredLink(const std::shared_ptr<GpsLink>& link, GpsPoint* cleared);
    bool removeLinksOf(GpsPoint& point);
    bool removeOrphansOf(const GpsPoint& point);
    bool writeCoordinates(const std::shared_ptr<GpsPoint>& point, RouteStatements::Statement which,
                          const QVector3D& position);

    void nameDefault(RouteEdit::Kind kind);
    bool readRow(RouteEdit::Table table, qint64 id, std::optional<RouteEdit::StoredRow>* row);
    // Notes the point's position and name as they are, so that a failed
    // transaction can put them back.
    void journalPointChange(const std::shared_ptr<GpsPoint>& point);
    bool recordRow(RouteEdit::Table table, qint64 id, bool before);
    bool recordInsertedLink(LinkId id, PointId start, PointId end, bool oneWay);
    void recordDeleted(RouteEdit::Table table, qint64 id);
    bool applyRows(const RouteEdit& edit, bool undo, const QString& message);
    bool writeRow(const RouteEdit::RowChange& change, const RouteEdit::StoredRow& row);
    bool forgetLinkRow(LinkId id, const RouteEdit::StoredRow& row,
                       const std::unordered_set<LinkId>& deleting);
    bool forgetPointRow(PointId id);
    bool learnPointRow(PointId id, const RouteEdit::StoredRow& row, bool inserted);
    bool learnLinkRow(LinkId id, const RouteEdit::StoredRow& row);
    void keepOrphanRows(const std::shared_ptr<GpsPoint>& point);
    bool redirect(GpsLink* link);
    bool runsOneWay(PointId start, bool ownOneWay, const std::vector<LinkId>& extraRows) const;
    bool continueLink(std::vector<LinkId> rows);
    GpsPoint* storedPoint(const QVariant& id) const;

    static int busyCallback(void* store, int attempt);
    bool keepWaiting(int attempt);
    void endLockWait();

    QString sqliteError() const;
    QString notOpenReason() const;
    void fail(const QString& message);

    QString m_path;
    QString m_errorString;
    sqlite3* m_db = nullptr;
    RouteStatements m_statements;
    int m_lastResult = 0;
    // Set while the constructor runs: nobody can be connected to editFailed
    // yet, so reports are delivered from the event loop instead.
    bool m_deferReports = false;
    PointMap m_points;
    LinkMap m_links;
    // The stored points whose flag is set, ascending id. A removed point
    // keeps its flag (a rolled-back removal brings it back selected) but
    // leaves this list.
    PointSelection m_selection;
    // Storage for the next whole selection: what the one replaced last
    // left behind. What it holds means nothing; its pointers are never
    // read.
    std::vector<PointSelection::Entry> m_spareSelection;
    // Marks the points this store holds (WorldObject::m_store); unique
    // among the stores of the process.
    const quint32 m_serial;
    // Further rows joining the two points of a link, by the link's id.
    std::unordered_map<LinkId, std::vector<LinkId>> m_extraRows;
    // Rows kept in the file after the orphan question was answered no, by
    // the one point of theirs that exists.
    std::unordered_map<PointId, std::vector<LinkId>> m_orphansOf;
    // Rows kept in the file that name no existing point at all.
    std::vector<LinkId> m_strayRows;
    // The rows memory does not show (further rows of a pair, orphans) as
    // they were read; which of them are still in the file is told by
    // m_extraRows, m_orphansOf and m_strayRows.
    std::unordered_map<LinkId, RouteLinkRow> m_hiddenRows;

    // The open transaction.
    int m_transactionDepth = 0;
    bool m_writing = false;
    bool m_failed = false;
    QString m_failureMessage;
    bool m_failureWasLock = false;
    std::vector<JournalEntry> m_journal;
    GraphChange m_pending;
    bool m_selectionPending = false;
    // The rows the open transaction wrote; not recorded while applyEdit()
    // runs.
    RouteEdit m_edit;
    bool m_applying = false;
    // Whether a link row inserted by this store reads back exactly as built
    // from the values inserted (checked on the first one).
    bool m_insertedLinksAsBuilt = false;
    // What a failed commit of applyEdit() reports, %1 the reason.
    QString m_applyMessage;
    std::shared_ptr<const RouteEdit> m_openingEdit;

    // Other programs' changes: the data_version memory reflects (-1: not
    // known, read the file at the next check), the file opened (device and
    // inode), ids removed by other programs.
    qint64 m_dataVersion = -1;
    bool m_reloading = false;
    bool m_fileLost = false;
    QString m_lostReason;
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    bool m_fileKnown = false;
    std::unordered_set<PointId> m_pointsRemovedElsewhere;
    std::unordered_set<LinkId> m_linksRemovedElsewhere;
    // Objects a reload took out of memory, alive until control is back in
    // the event loop: callers may still hold plain pointers to them.
    std::vector<std::shared_ptr<GpsPoint>> m_retiredPoints;
    std::vector<std::shared_ptr<GpsLink>> m_retiredLinks;

    // Waiting for other programs' locks.
    int m_busyTimeoutMs = 5000;
    int m_waitBudgetMs = 5000;
    qint64 m_waitedMs = 0;
    bool m_inLockWait = false;
    QElapsedTimer m_waitClock;
};
