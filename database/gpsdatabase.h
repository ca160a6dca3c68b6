#pragma once

#include "database/gpslink.h"
#include "database/gpspoint.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

struct sqlite3;

using PointMap = std::map<int, std::shared_ptr<GpsPoint>>; // ascending id
using LinkMap = std::map<int, std::shared_ptr<GpsLink>>;

// One route database file and the graph loaded from it. Construction opens the
// file (creating the two tables when no file exists), loads every point and
// link and offers to delete links whose points are missing. Every edit then
// changes the in-memory graph and writes the change to the file at once, on a
// connection of this store's own.
//
// A file that cannot be opened or is not a route database leaves the store
// empty and closed: isOpen() is false and errorString() says why. A statement
// that fails while editing is reported through editFailed(); the in-memory
// edit is kept either way.
class GpsDatabase : public QObject
{
    Q_OBJECT

public:
    explicit GpsDatabase(const QString& path, QObject* parent = nullptr);
    ~GpsDatabase() override;

    const PointMap& points() const { return m_points; }
    const LinkMap& links() const { return m_links; }

    // A negative id inserts a new row and takes its id from the file; a given
    // id only builds the object (used while loading). Empty when not saved.
    std::shared_ptr<GpsPoint> addPoint(int x, int y, int z, const QString& name, int id = -1);
    // Does nothing when the two points are already linked in either direction.
    void addLink(GpsPoint* start, GpsPoint* end, bool oneWay, int id = -1);
    // Writes the point's position (truncated) and name to its row.
    void updatePoint(const std::shared_ptr<GpsPoint>& point);
    void removeLink(const std::shared_ptr<GpsLink>& link);
    void removeLinkBetween(GpsPoint* a, GpsPoint* b);
    // Removes every link of the point, then the point.
    void removePoint(const std::shared_ptr<GpsPoint>& point);

    void removeSelectedPoints();
    void removeLinksOfSelectedPoints();
    // Joins every pair of selected points not yet linked by a two-way link.
    void linkAllSelectedPoints();
    void clearSelection();

    // Groups the edits between them into one commit. Pairs may nest; only
    // the outermost pair talks to the file.
    void beginTransaction();
    void commitTransaction();

    // False when the file could not be opened or created, or is not a route
    // database.
    bool isOpen() const { return m_db != nullptr; }
    // Why the store is not open, naming the file; empty when open.
    QString errorString() const { return m_errorString; }

signals:
    // A statement of an edit failed: says what was not saved and why.
    void editFailed(const QString& message);

private:
    bool open(bool create);
    bool isRouteDatabase();
    bool createTables();
    // Ids and points in the order they were read.
    using LoadedPoints = std::vector<std::pair<int, GpsPoint*>>;
    bool loadPoints(LoadedPoints* loaded);
    bool loadLinks(const LoadedPoints& loaded, std::vector<int>* orphanIds);
    void readFailed();
    void askAboutOrphans(const std::vector<int>& orphanIds);
    void close();

    const std::shared_ptr<GpsPoint>& makePoint(int x, int y, int z, const QString& name, int id);
    void makeLink(GpsPoint* start, GpsPoint* end, bool oneWay, int id);

    bool execute(const char* sql);
    bool lastInsertId(int* id);
    void commitLeftover();
    void removeStoredLink(const GpsLink* link);
    // Every link of the point that the store holds.
    void removeLinksOf(const GpsPoint& point);
    std::vector<std::shared_ptr<GpsPoint>> selectedPoints() const;

    QString sqliteError() const;
    QString notOpenReason() const;
    void fail(const QString& message);

    QString m_path;
    QString m_errorString;
    sqlite3* m_db = nullptr;
    int m_transactionDepth = 0;
    // Set while the constructor runs: nobody can be connected to editFailed
    // yet, so reports are delivered from the event loop instead.
    bool m_deferReports = false;
    PointMap m_points;
    LinkMap m_links;
};
