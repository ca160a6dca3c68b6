// Loading and editing route databases with GpsDatabase, each beside the same
// work done with plain SQLite calls in the same run.
//
// Usage: bench_gpsdatabase [folder]  (default: a temporary folder)
// The route files (10,000, 100,000 and 1,000,000 points, about one link per
// point, a few duplicate links, no orphans so that no question is asked) are
// written there by gpsdb_generate unless they exist already. Then a hub point
// with 40,000 links is removed, and 300 and then 2,000 points are linked all
// to all (with the peak memory of the store's run). Last,
// 10,000 points of the 1,000,000-point file are deleted with their links and
// the delete is undone. Last, each file is changed by another connection while
// a store has it open, and the store reads it in again, beside its own load.

#include "database/gpsdatabase.h"
#include "support/routeschema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Of these runs main() keeps the fastest time for each side, so a passing disturbance does not
// decide the ratio; the memory figures come from the first run alone.
constexpr int LoadRuns = 3;
// The number of adds whose total time is averaged; each has its own commit, so the mean includes
// what a commit costs.
constexpr int EditRuns = 100;
// Also sets the size of the hub file to 40,001 points. The link-all runs use its points 2 to count
// + 1, so no entry of LinkAllPoints may exceed this number.
constexpr int HubLinks = 40000;
// Linked all to all: the small figure and 2,000 points (1,999,000 links).
constexpr int LinkAllPoints[] = {300, 2000};
// An upper limit: deleteAndUndo() selects ids divisible by 100, and ids 1 to 1,000,000 hold
// exactly 10,000 of those.
constexpr int UndonePoints = 10000;

// The resident memory in kB: the label is cut off the VmRSS line, the padding trimmed, and the
// first field is the number. Gives -1 if the status file cannot be opened or has no such line.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so a loop that ran until atEnd() would stop at once;
    // readAll() reads until no more data comes.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak resident memory since the last resetPeak(), in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel set VmHWM back to the present resident size. If the
// file cannot be opened nothing is reset, and peakKb() then still includes earlier peaks.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Hands freed heap pages back to the system. Without this a later measurement could reuse pages
// that still count as resident, and its rise would come out too small. Does nothing where the C
// library is not glibc.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Reads every column the store reads, and nothing more, on a connection
// opened the way the store opens its own.
double rawScan(const QString& path, long long* rows)
{
    // Started before the file is opened, because storeLoad() times the whole constructor, which
    // opens the file too.
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    double sum = 0;
    *rows = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM point;", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Numbers are added up by value and the name by its length in bytes, so that each of the
        // five columns is fetched.
        sum += sqlite3_column_int(statement, 0) + sqlite3_column_double(statement, 1)
               + sqlite3_column_double(statement, 2) + sqlite3_column_double(statement, 3)
               + sqlite3_column_bytes(statement, 4);
        ++*rows;
    }
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "SELECT * FROM link;", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        sum += sqlite3_column_int(statement, 0) + sqlite3_column_int(statement, 1)
               + sqlite3_column_int(statement, 2) + sqlite3_column_int(statement, 3);
        ++*rows;
    }
    // sqlite3_close() refuses with SQLITE_BUSY while a statement is still unfinalized, so both
    // statements are finalized before it.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Makes the result depend on the sum, so the column reads cannot be optimised away; at most
    // one space is printed. The time has already been taken.
    if (sum == 0.5)
        std::printf(" ");
    return ms;
}

struct LoadFigures
{
    double ms = 0;
    // The rise over the load, not the total of the process.
    long residentKb = 0;
    size_t points = 0;
    size_t links = 0;
};

// Loads the file once into a new store and notes time, memory and counts while the store is alive.
// It is destroyed on return, so the next call can give its pages back before taking a new starting
// value.
LoadFigures storeLoad(const QString& path)
{
    LoadFigures figures;
    releaseFreedMemory();
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    auto db = std::make_unique<GpsDatabase>(path);
    figures.ms = double(timer.nsecsElapsed()) / 1e6;
    figures.residentKb = residentKb() - before;
    figures.points = db->points().size();
    figures.links = db->links().size();
    // A failed load is reported but its figures are still returned, so the message on stderr is
    // the sign that a row of the table means nothing.
    if (!db->isOpen())
        std::fprintf(stderr, "%s\n", qPrintable(db->errorString()));
    return figures;
}

// One point linked to the previous one, committed: what adding a point on
// the map costs.
double storeEdits(const QString& path)
{
    GpsDatabase db(path);
    // The entry with the highest id, the counterpart of max(id) in rawEdits(). The graph must hold
    // at least one point. The shared pointer keeps the previous point alive from one pass to the
    // next.
    std::shared_ptr<GpsPoint> previous = db.points().rbegin()->second;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < EditRuns; ++i) {
        db.beginTransaction();
        auto point = db.addPoint(i, i, 0, QString());
        db.addLink(previous.get(), point.get(), false);
        db.commitTransaction();
        previous = point;
    }
    return double(timer.nsecsElapsed()) / 1e6 / EditRuns;
}

// The same chain of points and links as storeEdits(), with both statements prepared once before
// the timer starts and bound anew in each pass.
double rawEdits(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(db, "SELECT max(id) FROM point;", -1, &last, nullptr);
    sqlite3_step(last);
    // Read before the statement is finalized, as its columns are gone afterwards.
    long long previous = sqlite3_column_int64(last, 0);
    sqlite3_finalize(last);

    sqlite3_stmt* point = nullptr;
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);", -1, &point,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO link VALUES (NULL, ?, ?, 0, 0);", -1, &link, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < EditRuns; ++i) {
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_bind_int(point, 1, i);
        sqlite3_bind_int(point, 2, i);
        sqlite3_bind_int(point, 3, 0);
        // SQLITE_STATIC spares SQLite a copy; that is allowed because the literal lives as long as
        // the program.
        sqlite3_bind_text(point, 4, "", 0, SQLITE_STATIC);
        sqlite3_step(point);
        // A statement that has been stepped must be reset before it takes new values; otherwise
        // the binds of the next pass fail with SQLITE_MISUSE.
        sqlite3_reset(point);
        // Must be read before the link is inserted, since that insert replaces the connection's
        // last row id with the link's own.
        const long long id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(link, 1, previous);
        sqlite3_bind_int64(link, 2, id);
        sqlite3_step(link);
        sqlite3_reset(link);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        previous = id;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / EditRuns;
    sqlite3_finalize(point);
    sqlite3_finalize(link);
    sqlite3_close(db);
    return ms;
}

// Point 1 is joined to each of the points 2 to links + 1 by one link row.
void writeHubFile(const QString& path, int links)
{
    // SQLITE_OPEN_CREATE opens a file that already exists, so one left in a kept folder would be
    // added to instead of written anew.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_exec(db, RouteSchema, nullptr, nullptr, nullptr);
    // Without one surrounding transaction each insert would commit by itself: 80,001 commits for
    // 40,000 links.
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* point = nullptr;
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO point (id, x, y, z) VALUES (?, ?, 0, 0);", -1, &point,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO link (start_point_id, end_point_id) VALUES (1, ?);", -1,
                       &link, nullptr);
    // With links = 40,000 this writes points 1 to 40,001 and a link for each but the first.
    // rawHubRemoval() deletes links by id and counts on the rows having ids 1 to links.
    for (int id = 1; id <= links + 1; ++id) {
        sqlite3_bind_int(point, 1, id);
        sqlite3_bind_int(point, 2, id);
        sqlite3_step(point);
        sqlite3_reset(point);
        if (id > 1) {
            sqlite3_bind_int(link, 1, id);
            sqlite3_step(link);
            sqlite3_reset(link);
        }
    }
    sqlite3_finalize(point);
    sqlite3_finalize(link);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Loading the file stays outside the timer. Every link in the hub file starts at point 1, so
// removing that point must leave no link at all, which is checked after the time is taken.
double storeHubRemoval(const QString& path)
{
    GpsDatabase db(path);
    QElapsedTimer timer;
    timer.start();
    db.removePoint(db.points().at(1));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!db.links().empty())
        std::fprintf(stderr, "hub removal left %zu links\n", db.links().size());
    return ms;
}

// The same rows deleted one statement each, in one transaction.
double rawHubRemoval(const QString& path, int links)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    // sqlite3_exec() parses each text afresh, so the raw figure includes preparing a statement for
    // every row, unlike rawEdits().
    for (int id = 1; id <= links; ++id) {
        const QByteArray sql = "DELETE FROM link WHERE id = " + QByteArray::number(id) + ';';
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "DELETE FROM point WHERE id = 1;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

// Links points 2 to count + 1 all to all.
double storeLinkAll(const QString& path, int count, size_t* added)
{
    GpsDatabase db(path);
    db.beginTransaction();
    // Point 1 is left out because the hub file already links it to every other point. Points 2 to
    // count + 1 have no links among themselves, so every pair is new. Selecting them is committed
    // before the timer starts.
    for (PointId id = 2; id <= count + 1; ++id)
        db.setPointSelected(db.points().at(id).get(), true);
    db.commitTransaction();
    // The hub's own links are counted here so that they can be taken off the total afterwards.
    const size_t before = db.links().size();
    QElapsedTimer timer;
    timer.start();
    db.linkAllSelectedPoints();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *added = db.links().size() - before;
    return ms;
}

// The same rows inserted one statement each, in one transaction.
double rawLinkAll(const QString& path, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    for (int a = 2; a <= count + 1; ++a) {
        // Starting at a + 1 gives each pair once and no point a link to itself: count × (count -
        // 1) / 2 rows, so 44,850 for 300 points.
        for (int b = a + 1; b <= count + 1; ++b) {
            const QByteArray sql = "INSERT INTO link VALUES (NULL, " + QByteArray::number(a) + ", "
                                   + QByteArray::number(b) + ", 0, 0);";
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            sqlite3_last_insert_rowid(db);
        }
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

// Deletes every hundredth point with its links, then takes the delete back
// through the undo path; both are one transaction written at once.
void deleteAndUndo(const QString& path, double* deleteMs, double* undoMs, size_t* rows)
{
    GpsDatabase db(path);
    std::shared_ptr<const RouteEdit> edit;
    // Each signal replaces the edit kept before, so after the delete this holds the delete's edit,
    // which is what gets undone. The shared pointer keeps it valid after the signal returns.
    QObject::connect(&db, &GpsDatabase::edited,
                     [&edit](const std::shared_ptr<const RouteEdit>& made) { edit = made; });
    db.beginTransaction();
    int selected = 0;
    for (const auto& entry : db.points()) {
        if (entry.first % 100 == 0 && selected < UndonePoints) {
            db.setPointSelected(entry.second.get(), true);
            ++selected;
        }
    }
    db.commitTransaction();
    const size_t points = db.points().size();
    const size_t links = db.links().size();
    QElapsedTimer timer;
    timer.start();
    db.removeSelectedPoints();
    *deleteMs = double(timer.nsecsElapsed()) / 1e6;
    *rows = edit ? edit->changes().size() : 0;
    timer.restart();
    const bool undone = edit && db.applyEdit(*edit, true, QStringLiteral("undo failed: %1"));
    *undoMs = double(timer.nsecsElapsed()) / 1e6;
    // Compares the numbers of points and links with those before the delete, not their contents.
    // If no edit was signalled, undone is false and the message appears as well.
    if (!undone || db.points().size() != points || db.links().size() != links)
        std::fprintf(stderr, "undo did not restore the graph\n");
}

struct ReloadFigures
{
    double loadMs = 0;
    // Microseconds for one check, averaged over many because a single one is short; the other
    // times are in milliseconds.
    double idleCheckUs = 0;
    double reloadMs = 0;
    size_t changes = 0;
};

// Opens a copy of path, measures the check for outside changes when nothing
// changed (averaged), lets another connection move every hundredth point,
// delete every thousandth link and add 1,000 points, and measures reading
// that in.
ReloadFigures storeReload(const QString& path, const QString& copy)
{
    ReloadFigures figures;
    // QFile::copy() does not overwrite, so an older copy has to go first.
    QFile::remove(copy);
    QFile::copy(path, copy);
    QElapsedTimer timer;
    timer.start();
    GpsDatabase db(copy);
    figures.loadMs = double(timer.nsecsElapsed()) / 1e6;
    constexpr int IdleChecks = 1000;
    // Nobody writes to the copy during this loop, so it times the check that finds nothing new.
    timer.restart();
    for (int i = 0; i < IdleChecks; ++i)
        db.checkForOutsideChanges();
    figures.idleCheckUs = double(timer.nsecsElapsed()) / 1e3 / IdleChecks;

    sqlite3* other = nullptr;
    sqlite3_open(copy.toUtf8().constData(), &other);
    // One transaction, so the store meets all three changes together. With point ids 1 to 10,000
    // it moves 100 points and adds 1,000. The connection is closed before the store checks, so no
    // lock of its own is in the way.
    sqlite3_exec(other,
                 "BEGIN IMMEDIATE;"
                 "UPDATE point SET x = x + 1 WHERE id % 100 = 0;"
                 "DELETE FROM link WHERE id % 1000 = 0;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                 " INSERT INTO point (x, y, z, name) SELECT i, -i, 0, 'outside' FROM n;"
                 "COMMIT;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Filled by the signal during the check below; if no reload is signalled it stays as
    // constructed.
    GraphChange seen;
    QObject::connect(&db, &GpsDatabase::reloaded,
                     [&seen](const GraphChange& change) { seen = change; });
    timer.restart();
    db.checkForOutsideChanges();
    figures.reloadMs = double(timer.nsecsElapsed()) / 1e6;
    figures.changes = seen.pointsAdded().size() + seen.pointsMoved().size()
                      + seen.pointsRemoved().size() + seen.linksAdded().size()
                      + seen.linksRemoved().size();
    QFile::remove(copy);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the program run without a display, while a platform chosen by the caller still wins.
    // QApplication reads the variable when constructed, so it must be set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Deleted with its contents when main() returns. Route files in a folder given as argument
    // stay and are reused by the next run.
    QTemporaryDir temporary;
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    const int sizes[] = {10000, 100000, 1000000};

    std::printf("%-9s %9s %9s | %10s %10s %6s | %9s %9s\n", "points", "rows", "links", "raw ms",
                "store ms", "ratio", "RSS MB", "B/object");
    for (int size : sizes) {
        const QString path = folder.filePath(QStringLiteral("route-%1.db3").arg(size));
        if (!QFile::exists(path)) {
            // Waits for the generator to finish. A generator that cannot be started or crashes
            // gives a negative code, so the test against 0 covers those cases too.
            const int rc = QProcess::execute(QStringLiteral(MARLWICK_GENERATOR),
                                             {path, QString::number(size), QStringLiteral("0")});
            if (rc != 0)
                return 1;
        }
        long long rows = 0;
        rawScan(path, &rows); // warms the page cache for both
        double raw = 1e100;
        double store = 1e100;
        LoadFigures first;
        for (int run = 0; run < LoadRuns; ++run) {
            raw = std::min(raw, rawScan(path, &rows));
            const LoadFigures figures = storeLoad(path);
            // Later loads may find heap memory left from earlier ones, so the rise is taken from
            // the first.
            if (run == 0)
                first = figures;
            store = std::min(store, figures.ms);
        }
        // Bytes per object spread the rise over points and links together: 4,000 kB over 20,000
        // objects gives 204.8.
        const double objects = double(first.points + first.links);
        std::printf("%-9d %9lld %9zu | %10.1f %10.1f %6.2f | %9.1f %9.1f\n", size, rows,
                    first.links, raw, store, store / raw, first.residentKb / 1024.0,
                    first.residentKb * 1024.0 / objects);
    }

    const QString source = folder.filePath(QStringLiteral("route-10000.db3"));
    const QString storeCopy = folder.filePath(QStringLiteral("edit-store.db3"));
    const QString rawCopy = folder.filePath(QStringLiteral("edit-raw.db3"));
    QFile::remove(storeCopy);
    QFile::remove(rawCopy);
    // Both sides change their file, so each gets its own copy and the route file stays as
    // generated for the reload runs at the end.
    QFile::copy(source, storeCopy);
    QFile::copy(source, rawCopy);
    const double rawEdit = rawEdits(rawCopy);
    const double storeEdit = storeEdits(storeCopy);
    std::printf("\nadd point + link + commit (%d runs, 10,000-point file): raw %.3f ms, store "
                "%.3f ms, ratio %.2f\n",
                EditRuns, rawEdit, storeEdit, storeEdit / rawEdit);
    QFile::remove(storeCopy);
    QFile::remove(rawCopy);

    const QString hub = folder.filePath(QStringLiteral("hub.db3"));
    writeHubFile(hub, HubLinks);
    QFile::copy(hub, storeCopy);
    QFile::copy(hub, rawCopy);
    const double rawHub = rawHubRemoval(rawCopy, HubLinks);
    const double storeHub = storeHubRemoval(storeCopy);
    std::printf("remove a point with %d links: raw %.1f ms, store %.1f ms, ratio %.2f\n", HubLinks,
                rawHub, storeHub, storeHub / rawHub);
    QFile::remove(storeCopy);
    QFile::remove(rawCopy);

    for (int count : LinkAllPoints) {
        // Fresh copies for each count, so that both start from the hub's links alone and not from
        // those the smaller run added.
        QFile::copy(hub, storeCopy);
        QFile::copy(hub, rawCopy);
        size_t added = 0;
        const double rawAll = rawLinkAll(rawCopy, count);
        // The order matters: what the raw run freed is given back first, then the starting value
        // is read, then the peak is reset. The store's peak includes loading the hub file, as
        // storeLinkAll() opens it itself.
        releaseFreedMemory();
        const long before = residentKb();
        resetPeak();
        const double storeAll = storeLinkAll(storeCopy, count, &added);
        const long peak = peakKb();
        std::printf("link %d points all to all (%zu links): raw %.1f ms, store %.1f ms, ratio "
                    "%.2f; store peak %.0f MB (%.0f MB above the start)\n",
                    count, added, rawAll, storeAll, storeAll / rawAll, peak / 1024.0,
                    (peak - before) / 1024.0);
        QFile::remove(storeCopy);
        QFile::remove(rawCopy);
    }
    QFile::remove(hub);

    QFile::copy(folder.filePath(QStringLiteral("route-1000000.db3")), storeCopy);
    double deleteMs = 0;
    double undoMs = 0;
    size_t rows = 0;
    deleteAndUndo(storeCopy, &deleteMs, &undoMs, &rows);
    std::printf("delete %d of 1,000,000 points with their links (%zu rows): delete %.1f ms, "
                "undo %.1f ms, ratio %.2f\n",
                UndonePoints, rows, deleteMs, undoMs, undoMs / deleteMs);
    QFile::remove(storeCopy);

    std::printf("\n%-9s %10s %12s %10s %6s %9s\n", "points", "load ms", "idle check us",
                "reload ms", "ratio", "changes");
    for (int size : sizes) {
        // storeReload() makes and removes the copy itself, so one path serves all sizes. The ratio
        // printed below compares the reload with the load of the same copy.
        const ReloadFigures figures =
            storeReload(folder.filePath(QStringLiteral("route-%1.db3").arg(size)), storeCopy);
        std::printf("%-9d %10.1f %12.1f %10.1f %6.2f %9zu\n", size, figures.loadMs,
                    figures.idleCheckUs, figures.reloadMs, figures.reloadMs / figures.loadMs,
                    figures.changes);
    }
    return 0;
}
