/*
 * Compares the route data a GpsDatabase holds in memory with its SQLite file, and writes either
 * side out as text. differences() reads the file over its own connection, applies the rules for
 * rounding and for merging links to the rows, and then walks the points and links in memory.
 * dump() and hiddenRows() describe the memory side and tableRows() the raw rows of a table, so
 * that tests can compare states.
 */
#include "support/routefilecheck.h"

#include "database/gpsdatabase.h"

#include <sqlite3.h>

#include <QStringList>

#include <cmath>
#include <map>
#include <utility>

namespace {

// One joined pair of points as the file gives it, after rows for the same pair have been merged.
struct FileLink
{
    LinkId id = 0;
    PointId start = 0;
    PointId end = 0;
    bool oneWay = false;
};

// The whole number expected in memory for a stored coordinate, halves going up: 2.5 gives 3 and
// -2.5 gives -2.
float loaded(double value)
{
    return float(std::floor(value + 0.5));
}

int countOf(const GpsPoint* point, const GpsLink* link)
{
    int count = 0;
    for (const GpsLink* listed : point->links())
        count += listed == link ? 1 : 0;
    return count;
}

} // namespace

// Returns the first difference found, or an empty string when memory and file agree.
QString RouteFileCheck::differences(const GpsDatabase& db, const QString& path)
{
    sqlite3* file = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(file);
        return QStringLiteral("cannot open %1").arg(path);
    }
    QString problem;
    // A store that left a transaction open would keep the write lock.
    if (sqlite3_exec(file, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) != SQLITE_OK)
        problem = QStringLiteral("the file is still locked: %1")
                      .arg(QString::fromUtf8(sqlite3_errmsg(file)));

    std::map<PointId, std::pair<QVector3D, QString>> points;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(file, "SELECT id, x, y, z, name FROM point;", -1, &statement, nullptr);
    // A failed prepare leaves statement null, so the loop is skipped and the map stays empty.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
        // A NULL name becomes a null QString, which compares equal to an empty one, so the two
        // count as the same name.
        points[sqlite3_column_int64(statement, 0)] = {
            QVector3D(loaded(sqlite3_column_double(statement, 1)),
                      loaded(sqlite3_column_double(statement, 2)),
                      loaded(sqlite3_column_double(statement, 3))),
            name ? QString::fromUtf8(name) : QString()};
    }
    sqlite3_finalize(statement);

    // Keyed by the lower and the higher point id, so rows 1-2 and 2-1 fall on the same entry.
    std::map<std::pair<PointId, PointId>, FileLink> links;
    sqlite3_prepare_v2(file, "SELECT id, start_point_id, end_point_id, one_way FROM link;", -1,
                       &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        // Only a stored 1 means one-way; any other value, NULL included, counts as two-way.
        FileLink row{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                     sqlite3_column_int64(statement, 2), sqlite3_column_int64(statement, 3) == 1};
        // A row with an end that is not in the point table is left out, so memory must not hold a
        // link for it.
        if (!points.count(row.start) || !points.count(row.end))
            continue;
        // std::minmax returns references into row, which lives until the end of this pass; the map
        // copies the ids into its key.
        const auto pair = std::minmax(row.start, row.end);
        // The first row read for a pair keeps its id and direction, and later ones can only make
        // it two-way. Row 10 as 1>2 followed by row 11 as 2>1 leaves link 10, two-way; a second
        // 1>2 changes nothing.
        const auto it = links.find(pair);
        if (it == links.end())
            links.emplace(pair, row);
        else if (it->second.oneWay && (!row.oneWay || row.start != it->second.start))
            it->second.oneWay = false;
    }
    sqlite3_finalize(statement);
    sqlite3_close(file);
    // A lock problem is reported only here, once the statements are finalized and the connection
    // is closed.
    if (!problem.isEmpty())
        return problem;

    // With equal counts it is enough to look up each point of the memory side: if all are found,
    // the file has no others.
    if (db.points().size() != points.size())
        return QStringLiteral("memory holds %1 points, the file %2")
            .arg(db.points().size())
            .arg(points.size());
    for (const auto& entry : db.points()) {
        const GpsPoint& point = *entry.second;
        const auto it = points.find(entry.first);
        if (it == points.end() || point.id() != entry.first)
            return QStringLiteral("point %1 is not in the file").arg(entry.first);
        // An exact comparison of floats works because the file's values went through loaded() and
        // are whole numbers.
        if (point.position() != it->second.first)
            return QStringLiteral("point %1 is at %2 %3 %4 in memory, %5 %6 %7 in the file")
                .arg(entry.first)
                .arg(point.position().x())
                .arg(point.position().y())
                .arg(point.position().z())
                .arg(it->second.first.x())
                .arg(it->second.first.y())
                .arg(it->second.first.z());
        if (point.name() != it->second.second)
            return QStringLiteral("point %1 is named '%2' in memory, '%3' in the file")
                .arg(entry.first)
                .arg(point.name(), it->second.second);
        for (const GpsLink* link : point.links()) {
            // The point must list the very object the store owns under that id; another object
            // with the same id counts as a difference.
            const auto stored = db.links().find(link->id());
            if (stored == db.links().end() || stored->second.get() != link)
                return QStringLiteral("point %1 lists link %2, which the store does not hold")
                    .arg(entry.first)
                    .arg(link->id());
        }
    }
    // Compared with the merged pairs, not with the number of rows in the link table, which may be
    // higher.
    if (db.links().size() != links.size())
        return QStringLiteral("memory holds %1 links, the file %2 joined pairs")
            .arg(db.links().size())
            .arg(links.size());
    for (const auto& entry : db.links()) {
        const GpsLink& link = *entry.second;
        // The references from std::minmax may point to temporaries, so they are used within this
        // one statement, where find() turns them into a key of its own.
        const auto it = links.find(std::minmax(link.start()->id(), link.end()->id()));
        if (it == links.end())
            return QStringLiteral("link %1 joins points the file does not join").arg(entry.first);
        const FileLink& row = it->second;
        // The direction counts even for a two-way link: start and end must be those of the row
        // that was kept.
        if (row.id != entry.first || row.start != link.start()->id() || row.end != link.end()->id()
            || row.oneWay != link.isOneWay())
            return QStringLiteral("link %1 %2-%3 %4 in memory, %5 %6-%7 %8 in the file")
                .arg(entry.first)
                .arg(link.start()->id())
                .arg(link.end()->id())
                .arg(link.isOneWay())
                .arg(row.id)
                .arg(row.start)
                .arg(row.end)
                .arg(row.oneWay);
        // A link from a point to itself is listed there twice, once for each end; any other link
        // appears once at either end.
        const int expected = link.start() == link.end() ? 2 : 1;
        if (countOf(link.start(), &link) != expected || countOf(link.end(), &link) != expected)
            return QStringLiteral("link %1 is not listed once by each of its points")
                .arg(entry.first);
    }
    return QString();
}

// One line for each point and link, to compare the store before and after an operation. It
// includes the selection, which differences() does not look at.
QString RouteFileCheck::dump(const GpsDatabase& db)
{
    QStringList lines;
    for (const auto& entry : db.points()) {
        const GpsPoint& point = *entry.second;
        lines << QStringLiteral("p %1 %2 %3 %4 %5 %6")
                     .arg(entry.first)
                     .arg(point.position().x())
                     .arg(point.position().y())
                     .arg(point.position().z())
                     .arg(point.name())
                     .arg(point.isSelected() ? QStringLiteral("selected") : QString());
    }
    for (const auto& entry : db.links()) {
        const GpsLink& link = *entry.second;
        lines << QStringLiteral("l %1 %2 %3 %4")
                     .arg(entry.first)
                     .arg(link.start()->id())
                     .arg(link.end()->id())
                     .arg(link.isOneWay());
    }
    return lines.join(QLatin1Char('\n'));
}

// Each row as id, start, end and a 1 for one-way, in the order the store returns them; 11 from 2
// to 3, one-way, reads "11 2 3 1".
QStringList RouteFileCheck::hiddenRows(const GpsDatabase& db)
{
    QStringList rows;
    for (const RouteLinkRow& row : db.hiddenLinkRows())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(row.id)
                    .arg(row.startId)
                    .arg(row.endId)
                    .arg(row.oneWay ? 1 : 0);
    return rows;
}

// Every value carries its storage type, so an integer 1, a real 1 and a text 1 stay distinct. A
// row of 1, 2.5 and NULL reads "int:1|real:2.5|null". Any table name other than "link" reads the
// point table.
QStringList RouteFileCheck::tableRows(const QString& path, const QString& table)
{
    QStringList rows;
    // Read-write, as bot scripts open it: a journal that a failed commit left
    // behind is rolled back first.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        // An error comes back as a row of text, so that a comparison fails with the reason instead
        // of seeing an empty table.
        return {QStringLiteral("cannot open %1").arg(path)};
    }
    // The table name is one of the two route tables, never outside input.
    const QByteArray sql = "SELECT * FROM "
                           + (table == QLatin1String("link") ? QByteArray("link") : "point")
                           + " ORDER BY id;";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        rows << QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    columns << QStringLiteral("int:%1").arg(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    // 17 significant digits tell any two doubles apart, so even the smallest
                    // change to a stored coordinate shows.
                    columns << QStringLiteral("real:")
                                   + QString::number(sqlite3_column_double(statement, i), 'g', 17);
                    break;
                case SQLITE_NULL:
                    columns << QStringLiteral("null");
                    break;
                case SQLITE_BLOB:
                    // Written in hexadecimal, as a blob may hold zero bytes or bytes that are not
                    // text.
                    columns << QStringLiteral("blob:")
                                   + QString::fromLatin1(
                                       QByteArray(static_cast<const char*>(
                                                      sqlite3_column_blob(statement, i)),
                                                  sqlite3_column_bytes(statement, i))
                                           .toHex());
                    break;
                default:
                    columns << QStringLiteral("text:")
                                   + QString::fromUtf8(reinterpret_cast<const char*>(
                                                           sqlite3_column_text(statement, i)),
                                                       sqlite3_column_bytes(statement, i));
                }
            }
            rows << columns.join(QLatin1Char('|'));
        }
    }
    // Before the close, which SQLite refuses while a statement is open; finalizing the null left
    // by a failed prepare does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}
