/*
 * Reads the points and links of an SQLite route file in one read transaction and works out how the
 * graph in memory differs from them. The calling thread steps the rows; addBatch() takes them on
 * the second thread, all points before the first link, because a link is stored by its points'
 * indexes in m_rows. While ids ascend, rows and memory are walked side by side like a merge; once
 * an id breaks the order, that table is sorted and compared again as a whole. linksRead() settles
 * the links last, since a later row can still turn an earlier link two-way.
 */
#include "database/routesnapshot.h"

#include "database/gpslink.h"
#include "database/gpspoint.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QVector3D>

#include <algorithm>

namespace {

// The second thread's work comes in bursts (indexing the points once they
// are all read, each point list of memory walked in step with the rows): at
// four batches waiting the reader waited for it about 50 ms of a million
// points' reload, at sixteen not at all.
constexpr size_t QueuedBatches = 16;

// What "SELECT * FROM table;" returns, cut to its first count columns: the
// rows hold more columns than the store reads, and SQLite decodes every
// column selected. The names are the table's own, quoted; a table of no
// more columns is read whole.
int leadingColumns(sqlite3* db, const char* table, int count, QByteArray* sql)
{
    *sql = QByteArray("SELECT * FROM ") + table + ';';
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, QByteArray("PRAGMA table_info(") + table + ");", -1, &statement,
                                nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // For a table that does not exist, table_info yields no rows and no error. The names then stay
    // empty, the SELECT * text stands, and preparing it reports the missing table.
    QByteArrayList names;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        QByteArray name(text, sqlite3_column_bytes(statement, 1));
        // A quote inside a name is doubled, so a column a"b is written "a""b" and stays one
        // identifier.
        names << '"' + name.replace('"', "\"\"") + '"';
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return rc;
    if (names.size() > count)
        *sql = "SELECT " + names.mid(0, count).join(", ") + " FROM " + table + ';';
    return SQLITE_OK;
}

} // namespace

void RouteSnapshot::clear()
{
    *this = RouteSnapshot();
}

int RouteSnapshot::read(sqlite3* db, const PointMap& points, const LinkMap& links)
{
    // Clearing comes before the pointers and iterators are set, since it resets them along with
    // the results of an earlier read.
    clear();
    m_memoryPoints = &points;
    m_memoryLinks = &links;
    m_nextMemoryPoint = points.begin();
    m_nextMemoryLink = links.begin();
    // A file changed elsewhere mostly holds about what memory holds: room for
    // that up front spares the second thread copying its arrays as they grow.
    m_rows.reserve(points.size() + points.size() / 16);
    m_groups.reserve(links.size() + links.size() / 16);
    m_startOf.reserve(m_groups.capacity());
    m_endOf.reserve(m_groups.capacity());
    m_nextAtStart.reserve(m_groups.capacity());
    m_nextAtEnd.reserve(m_groups.capacity());
    // One read transaction: both tables and the version come from the same
    // state of the file. Inside a transaction the connection has open, that
    // one holds the state.
    const bool own = sqlite3_get_autocommit(db) != 0;
    // BEGIN inside an open transaction is an error in SQLite, so it is sent only in autocommit
    // mode.
    int rc = own ? sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) : SQLITE_OK;
    if (rc != SQLITE_OK)
        return rc;
    {
        // The block ends the pipeline's life before linksRead() runs: that method uses m_groups
        // and the iterators without a lock, so the second thread must be done with them.
        LoadPipeline pipeline(
            [this](const LoadPipeline::Batch& batch) {
                addBatch(batch);
                return true;
            },
            4096, QueuedBatches);
        rc = readRows(db, pipeline);
        pipeline.finish();
    }
    if (rc == SQLITE_OK) {
        // addBatch() closes the points when the first link arrives. A file without links never
        // gets there, and memory's remaining points would be missing from the gone ones.
        if (!m_pointsRead)
            pointsRead();
        linksRead();
        rc = readVersion(db);
    }
    if (!own)
        return rc;
    // The first error is the one returned: after a failed read the result of ROLLBACK is dropped,
    // while after a good read a failing COMMIT counts.
    const int end =
        sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? end : rc;
}

int RouteSnapshot::readRows(sqlite3* db, LoadPipeline& pipeline)
{
    QByteArray sql;
    int rc = leadingColumns(db, "point", 5, &sql);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        pipeline.batch().addPointRow(statement);
        pipeline.rowAdded();
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return rc;
    rc = leadingColumns(db, "link", 4, &sql);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // Only the value 1 makes a row one-way; 0, 2 or NULL, which SQLite reads as 0, give a
        // two-way row.
        pipeline.batch().addLink(
            sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
            sqlite3_column_int64(statement, 2), sqlite3_column_int64(statement, 3) == 1);
        pipeline.rowAdded();
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int RouteSnapshot::readVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA data_version;", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // One row is expected. A step that ends without one returns its own code, so even SQLITE_DONE
    // reaches the caller as something other than SQLITE_OK.
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        m_dataVersion = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void RouteSnapshot::addBatch(const LoadPipeline::Batch& batch)
{
    for (const LoadPipeline::PointRow& point : batch.points) {
        // The name's offset within the batch is replaced by its offset in m_names, taken before
        // the bytes are appended: with 10 bytes held, a 4-byte name starts at 10 and leaves 14.
        const Row row{point.id, point.x, point.y, point.z, m_names.size(), point.nameSize};
        m_names.append(batch.names, point.nameStart, point.nameSize);
        addPoint(row);
    }
    if (batch.links.empty())
        return;
    // Every point has been read before the first link.
    if (!m_pointsRead)
        pointsRead();
    for (const LoadPipeline::LinkRow& link : batch.links)
        addLink(link);
}

void RouteSnapshot::addPoint(const Row& row)
{
    // An equal id breaks the order too, so a repeated id ends up in the sorted pass of
    // pointsRead(), where it is found. From here on rows are only collected.
    if (m_pointsAscend && !m_rows.empty() && m_rows.back().id >= row.id)
        m_pointsAscend = false;
    m_rows.push_back(row);
    if (m_pointsAscend)
        comparePoint(row);
}

// Walks memory's points in step with the rows: those passed over are gone.
void RouteSnapshot::comparePoint(const Row& row)
{
    const PointMap& memory = *m_memoryPoints;
    // With 1, 2 and 5 in memory and rows 1 and 5, row 5 passes over 2, which is gone, and then
    // meets 5. This holds only if rows come in ascending order.
    while (m_nextMemoryPoint != memory.end() && m_nextMemoryPoint->first < row.id) {
        m_gonePoints.push_back(m_nextMemoryPoint->first);
        ++m_nextMemoryPoint;
    }
    const QString name = row.nameSize == 0
                             ? QString()
                             : QString::fromUtf8(m_names.data() + row.nameStart, int(row.nameSize));
    if (m_nextMemoryPoint == memory.end() || m_nextMemoryPoint->first != row.id) {
        m_pointChanges.push_back({row.id, row.x, row.y, row.z, name, nullptr, false, false});
        return;
    }
    GpsPoint* point = m_nextMemoryPoint->second.get();
    ++m_nextMemoryPoint;
    // The row's integers go through the same float conversion as QVector3D's coordinates. A value
    // floats cannot hold, such as 16777217, becomes 16777216 on both sides and does not show as a
    // move.
    const bool moved = point->position() != QVector3D(float(row.x), float(row.y), float(row.z));
    const bool renamed = point->name() != name;
    if (moved || renamed)
        m_pointChanges.push_back({row.id, row.x, row.y, row.z, name, point, moved, renamed});
}

void RouteSnapshot::pointsRead()
{
    m_pointsRead = true;
    if (!m_pointsAscend) {
        const auto byId = [](const Row& a, const Row& b) { return a.id < b.id; };
        std::sort(m_rows.begin(), m_rows.end(), byId);
        const auto twice = std::adjacent_find(
            m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.id == b.id; });
        if (twice != m_rows.end())
            m_duplicatePoint = twice->id;
        // What was compared before the order broke is thrown away and the walk restarts at
        // memory's first point. The names need no move, as each row carries its own offset.
        m_gonePoints.clear();
        m_pointChanges.clear();
        m_nextMemoryPoint = m_memoryPoints->begin();
        for (const Row& row : m_rows)
            comparePoint(row);
    }
    // Memory's points beyond the last row have not been passed over by any row, so they are added
    // here; for an empty file that is all of them.
    for (; m_nextMemoryPoint != m_memoryPoints->end(); ++m_nextMemoryPoint)
        m_gonePoints.push_back(m_nextMemoryPoint->first);

    const size_t count = m_rows.size();
    // The table may have about four slots per point plus 1024: 1000 points allow a highest id of
    // 5024. The rows are in id order here, so the first and last give the range, and a negative
    // first id rules the table out before any cast.
    m_dense = count > 0 && m_rows.front().id >= 0
              && quint64(m_rows.back().id) <= 4 * quint64(count) + 1024;
    if (m_dense) {
        m_denseIndex.assign(size_t(m_rows.back().id) + 1, -1);
        for (size_t i = 0; i < count; ++i)
            m_denseIndex[size_t(m_rows[i].id)] = int(i);
    } else {
        m_sparseIndex = FlatIdHash(count);
        for (size_t i = 0; i < count; ++i)
            m_sparseIndex.insert(m_rows[i].id, int(i));
    }
    m_head.assign(count, -1);
    m_degree.assign(count, 0);
}

qint64 RouteSnapshot::indexOf(PointId id) const
{
    // An id from a link row can be anything, so it is checked for sign and size before it becomes
    // an index. A negative result means that no such point was read.
    if (m_dense)
        return id >= 0 && quint64(id) < m_denseIndex.size() ? m_denseIndex[size_t(id)] : -1;
    return m_sparseIndex.value(id);
}

void RouteSnapshot::addLink(const LoadPipeline::LinkRow& row)
{
    const int a = int(indexOf(row.start));
    const int b = int(indexOf(row.end));
    if (a < 0 || b < 0) {
        // With one end known the row is filed under that point; with neither it is stray. Both
        // kinds also go to m_hiddenRows, which keeps the order read.
        if (a >= 0 || b >= 0)
            m_orphansOf[a >= 0 ? row.start : row.end].push_back(row.id);
        else
            m_strayRows.push_back(row.id);
        m_hiddenRows.push_back({row.id, row.start, row.end, row.oneWay});
        return;
    }
    // A link stands in the lists of both its points, so searching one is enough. Between a point
    // with 5000 links and one with 2, at most 2 are looked at.
    const int p = m_degree[size_t(a)] <= m_degree[size_t(b)] ? a : b;
    int found = m_head[size_t(p)];
    while (found >= 0
           && !((m_startOf[size_t(found)] == a && m_endOf[size_t(found)] == b)
                || (m_startOf[size_t(found)] == b && m_endOf[size_t(found)] == a))) {
        // Each link has one next entry per end, and the walk must follow the one belonging to p;
        // the other would lead into the other point's list.
        found = m_startOf[size_t(found)] == p ? m_nextAtStart[size_t(found)]
                                              : m_nextAtEnd[size_t(found)];
    }
    if (found >= 0) {
        Link& link = m_groups[size_t(found)].link;
        m_extraRows[link.id].push_back(row.id);
        m_hiddenRows.push_back({row.id, row.start, row.end, row.oneWay});
        // If link 10 runs one-way from 1 to 2, a one-way row from 2 to 1 makes it two-way, while
        // another one-way row from 1 to 2 leaves it as it is. It never turns back to one-way.
        if (link.oneWay && (!row.oneWay || link.start != row.start)) {
            link.oneWay = false;
            // The link was compared with memory when it was made, as one-way, so it has to be
            // looked at again.
            if (m_groupsAscend)
                m_doubtful.push_back(size_t(found));
        }
        return;
    }
    const int g = int(m_groups.size());
    if (m_groupsAscend && !m_groups.empty() && m_groups.back().link.id >= row.id)
        m_groupsAscend = false;
    m_groups.push_back({{row.id, row.start, row.end, row.oneWay}, nullptr, false});
    m_startOf.push_back(a);
    m_endOf.push_back(b);
    // The new link goes to the front of each point's list: it takes over the old head as its next
    // before the head is set to it.
    m_nextAtStart.push_back(m_head[size_t(a)]);
    m_head[size_t(a)] = g;
    ++m_degree[size_t(a)];
    // A link from a point to itself is listed once.
    m_nextAtEnd.push_back(a == b ? -1 : m_head[size_t(b)]);
    if (a != b) {
        m_head[size_t(b)] = g;
        ++m_degree[size_t(b)];
    }
    if (m_groupsAscend)
        compareGroup(size_t(g));
}

// Walks memory's links in step with the links made: those passed over have
// no row of their id left that joins two points of the file.
void RouteSnapshot::compareGroup(size_t index)
{
    const LinkMap& memory = *m_memoryLinks;
    Group& group = m_groups[index];
    while (m_nextMemoryLink != memory.end() && m_nextMemoryLink->first < group.link.id) {
        m_droppedLinks.push_back({m_nextMemoryLink->first, false});
        ++m_nextMemoryLink;
    }
    if (m_nextMemoryLink != memory.end() && m_nextMemoryLink->first == group.link.id) {
        const GpsLink& link = *m_nextMemoryLink->second;
        group.memory = &link;
        group.sameEnds =
            link.start()->id() == group.link.start && link.end()->id() == group.link.end;
        ++m_nextMemoryLink;
    }
    // This is a first verdict only. If memory holds the link two-way and its first row is one-way,
    // it is doubtful now, yet it is kept if a later row runs the other way.
    if (!group.memory || !group.sameEnds || group.memory->isOneWay() != group.link.oneWay)
        m_doubtful.push_back(index);
}

// A link is kept when its first row still joins the same points the same
// way; otherwise it is taken out (and made anew when the row is still there).
void RouteSnapshot::linksRead()
{
    if (!m_groupsAscend) {
        compareAllGroups();
        return;
    }
    for (; m_nextMemoryLink != m_memoryLinks->end(); ++m_nextMemoryLink)
        m_droppedLinks.push_back({m_nextMemoryLink->first, false});
    // A link can be noted twice, when made and when turned two-way, and would otherwise be made
    // twice. Index order is also id order here, which keeps m_newLinks ascending.
    std::sort(m_doubtful.begin(), m_doubtful.end());
    m_doubtful.erase(std::unique(m_doubtful.begin(), m_doubtful.end()), m_doubtful.end());
    for (size_t index : m_doubtful) {
        const Group& group = m_groups[index];
        if (group.memory && group.sameEnds && group.memory->isOneWay() == group.link.oneWay)
            continue;
        if (group.memory)
            m_droppedLinks.push_back({group.link.id, true});
        m_newLinks.push_back(group.link);
    }
    // The links passed over were added before the changed ones, so the two runs are brought into
    // one id order.
    std::sort(m_droppedLinks.begin(), m_droppedLinks.end(),
              [](const DroppedLink& a, const DroppedLink& b) { return a.id < b.id; });
}

void RouteSnapshot::compareAllGroups()
{
    // Sorting breaks the indexes in m_head and the next arrays, which is harmless only because no
    // further link will be looked up.
    std::sort(m_groups.begin(), m_groups.end(),
              [](const Group& a, const Group& b) { return a.link.id < b.link.id; });
    m_droppedLinks.clear();
    size_t j = 0;
    for (const auto& entry : *m_memoryLinks) {
        // With links 4 and 9 in the file and 4 and 6 in memory, where 4 has other ends, 4 is
        // dropped as listed and made anew, 6 is dropped as not listed, and 9 is new.
        while (j < m_groups.size() && m_groups[j].link.id < entry.first)
            m_newLinks.push_back(m_groups[j++].link);
        const GpsLink& link = *entry.second;
        const bool listed = j < m_groups.size() && m_groups[j].link.id == entry.first;
        if (listed) {
            const Link& row = m_groups[j++].link;
            if (link.start()->id() == row.start && link.end()->id() == row.end
                && link.isOneWay() == row.oneWay)
                continue;
            m_newLinks.push_back(row);
        }
        m_droppedLinks.push_back({entry.first, listed});
    }
    while (j < m_groups.size())
        m_newLinks.push_back(m_groups[j++].link);
}
