#pragma once

#include "database/gpsdatabase.h"
#include "database/loadpipeline.h"
#include "database/routeids.h"
#include "graph/flatidhash.h"
#include "graph/routerows.h"

#include <QString>

#include <unordered_map>
#include <vector>

struct sqlite3;

// Every row of a route file, read in one read transaction, compared with the
// graph in memory: which points went, moved, were renamed or added, which
// links are kept and which are made anew. Link rows are grouped the way the
// store groups them in memory: rows joining the same two points are one link
// named by the first of them, two-way as soon as one row is two-way or rows
// run both ways. Used to bring memory up to a file another program has
// changed.
//
// The rows are stepped on the calling thread (the connection's) and handed
// in batches to a second thread, which groups them and compares them with
// memory meanwhile. That thread only reads the graph; it has ended when
// read() returns, and nothing in memory is changed by it.
class RouteSnapshot
{
public:
    struct PointChange
    {
        PointId id;
        int x, y, z;
        QString name;
        // The point in memory; null when the row is new.
        GpsPoint* point;
        bool moved;
        bool renamed;
    };
    struct Link
    {
        LinkId id;
        PointId start, end;
        bool oneWay;
    };
    struct DroppedLink
    {
        LinkId id;
        // A row of that id still joins two points of the file (the link is
        // made anew from it).
        bool listed;
    };

    // Reads the whole file on db and compares it with points and links, which
    // nothing may change until it returns. Returns an SQLite result code
    // (SQLITE_OK when read to the end); a lock held by a writer is not waited
    // for beyond what the connection's busy handler allows.
    int read(sqlite3* db, const PointMap& points, const LinkMap& links);

    // Points in memory the file no longer has, ascending id.
    const std::vector<PointId>& gonePoints() const { return m_gonePoints; }
    // Rows that differ from memory or are new, ascending id.
    const std::vector<PointChange>& pointChanges() const { return m_pointChanges; }
    // Links in memory that are not kept, ascending id.
    const std::vector<DroppedLink>& droppedLinks() const { return m_droppedLinks; }
    // Links to make, ascending id.
    const std::vector<Link>& newLinks() const { return m_newLinks; }
    // A pair's further rows, in the order read, by the link's id.
    const std::unordered_map<LinkId, std::vector<LinkId>>& extraRows() const { return m_extraRows; }
    // Rows naming one point that exists and one that does not, by the one
    // that exists.
    const std::unordered_map<PointId, std::vector<LinkId>>& orphansOf() const
    {
        return m_orphansOf;
    }
    // Rows naming no point that exists.
    const std::vector<LinkId>& strayRows() const { return m_strayRows; }
    // Every row the links do not show: further rows of a pair, orphan and
    // stray rows, in the order read.
    const std::vector<RouteLinkRow>& hiddenRows() const { return m_hiddenRows; }
    // The file's PRAGMA data_version on db when the rows were read.
    qint64 dataVersion() const { return m_dataVersion; }
    // A point id read twice (only possible in a damaged file), or -1.
    PointId duplicatePoint() const { return m_duplicatePoint; }

private:
    // A point row as read; the name's UTF-8 bytes are in m_names.
    struct Row
    {
        PointId id;
        int x, y, z;
        size_t nameStart;
        size_t nameSize;
    };
    // A link as grouped, with the link of the same id in memory.
    struct Group
    {
        Link link;
        const GpsLink* memory;
        bool sameEnds;
    };

    void clear();
    int readRows(sqlite3* db, LoadPipeline& pipeline);
    int readVersion(sqlite3* db);

    // On the second thread, batch after batch.
    void addBatch(const LoadPipeline::Batch& batch);
    void addPoint(const Row& row);
    void comparePoint(const Row& row);
    void pointsRead();
    void addLink(const LoadPipeline::LinkRow& row);
    void compareGroup(size_t group);
    // On the calling thread, once the second one has ended.
    void linksRead();
    void compareAllGroups();
    qint64 indexOf(PointId id) const;

    const PointMap* m_memoryPoints = nullptr;
    const LinkMap* m_memoryLinks = nullptr;

    // Points: every row read; compared with memory as they arrive while
    // their ids ascend, all at once after the last one otherwise.
    std::vector<Row> m_rows;
    std::string m_names;
    bool m_pointsAscend = true;
    bool m_pointsRead = false;
    PointMap::const_iterator m_nextMemoryPoint;

    // Point ids to their index in m_rows: a plain table for the dense ids
    // route files mostly have, a flat hash for sparse ones.
    bool m_dense = false;
    std::vector<int> m_denseIndex;
    FlatIdHash m_sparseIndex;

    // The links found so far at each point, as lists threaded through arrays
    // (the way the store's points list their links): a pair is looked up in
    // the shorter of its two points' lists.
    std::vector<Group> m_groups;
    std::vector<int> m_head, m_degree;
    std::vector<int> m_startOf, m_endOf, m_nextAtStart, m_nextAtEnd;
    // Compared with memory as they are made while their ids ascend.
    bool m_groupsAscend = true;
    LinkMap::const_iterator m_nextMemoryLink;
    // Groups that may not be kept: not kept when made, or turned two-way
    // later.
    std::vector<size_t> m_doubtful;

    std::vector<PointId> m_gonePoints;
    std::vector<PointChange> m_pointChanges;
    std::vector<DroppedLink> m_droppedLinks;
    std::vector<Link> m_newLinks;
    std::unordered_map<LinkId, std::vector<LinkId>> m_extraRows;
    std::unordered_map<PointId, std::vector<LinkId>> m_orphansOf;
    std::vector<LinkId> m_strayRows;
    std::vector<RouteLinkRow> m_hiddenRows;
    qint64 m_dataVersion = -1;
    PointId m_duplicatePoint = -1;
};
