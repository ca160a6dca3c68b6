/*
 * Fills an output folder with JPEG terrain tiles and a route database, and reports what was
 * written or kept through the caller's Result. The tile step first lists the missing tiles, then
 * lets a pool of threads paint and save them. The database step runs only if the tiles succeeded.
 * Both build a painter from the same seed, so the route is laid over the same heights that the
 * tiles show.
 */
#include "sampleworld/sampleworld.h"

#include "sampleworld/sampleroute.h"
#include "sampleworld/terrainpainter.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct TileJob
{
    int column;
    int row;
    int level;
    QString path;
};

} // namespace

SampleWorld::SampleWorld(const QString& outDir)
    : m_outDir(outDir)
{}

QString SampleWorld::mapsDir() const
{
    return QDir(m_outDir).filePath(QStringLiteral("maps"));
}

QString SampleWorld::databasePath() const
{
    return QDir(m_outDir).filePath(QStringLiteral("sample.db3"));
}

QString SampleWorld::tileFileName(int column, int row, int level)
{
    // Level 0 has no suffix: cell (18, 16) gives 18_16.jpg at level 0 and 18_16_1.jpg at level 1.
    const QString suffix = level > 0 ? QStringLiteral("_%1").arg(level) : QString();
    return QStringLiteral("%1_%2%3.jpg").arg(column).arg(row).arg(suffix);
}

bool SampleWorld::generate(Result* result, QString* error) const
{
    if (!QDir().mkpath(mapsDir())) {
        *error = QStringLiteral("cannot create the folder %1").arg(mapsDir());
        return false;
    }
    return writeTiles(result, error) && writeDatabase(result, error);
}

bool SampleWorld::writeTiles(Result* result, QString* error) const
{
    const QDir maps(mapsDir());
    std::vector<TileJob> jobs;
    for (int level = 0; level < Levels; ++level) {
        for (int column = FirstColumn; column <= LastColumn; ++column) {
            for (int row = FirstRow; row <= LastRow; ++row) {
                const QString path = maps.filePath(tileFileName(column, row, level));
                // The reader's size comes from the image header, without decoding the pixels. A
                // missing or unreadable file gives an invalid size, which never equals the wanted
                // one, so it becomes a job.
                if (!m_force && QImageReader(path).size() == QSize(m_tileSize, m_tileSize))
                    ++result->tilesKept;
                else
                    jobs.push_back({column, row, level, path});
            }
        }
    }

    // Painting is most of the work and tiles are independent, so every core
    // takes tiles from the list until none are left.
    const TerrainPainter painter(m_seed);
    // The atomic increment hands each index to exactly one thread, so the job list itself needs no
    // lock.
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    QString failure;
    auto work = [&]() {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const TileJob& job = jobs[i];
            const QImage image = painter.paintTile(job.column, job.row, job.level, m_tileSize);
            // The save file writes to a temporary and replaces the target only on commit, so a
            // tile that fails halfway leaves the earlier file alone.
            QSaveFile file(job.path);
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(88);
            const bool ok = file.open(QIODevice::WriteOnly) && writer.write(image) && file.commit();
            if (!ok) {
                const std::lock_guard<std::mutex> lock(failureLock);
                // A failed open or commit is unknown to the image writer, so the message then
                // comes from the file. The last failure wins, and the other tiles are still
                // attempted.
                failure = QStringLiteral("cannot write %1: %2")
                              .arg(job.path, writer.error() != QImageWriter::UnknownError
                                                 ? writer.errorString()
                                                 : file.errorString());
            }
        }
    };
    // hardware_concurrency may return 0, hence the floor of 1. With 50 jobs and 8 cores, 7 threads
    // start and the caller is the eighth; with no jobs none start and work() returns at once.
    const size_t threadCount =
        std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i)
        threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, and failure is read below without the
    // lock, so all must have finished here.
    for (std::thread& thread : threads)
        thread.join();

    if (!failure.isEmpty()) {
        *error = failure;
        return false;
    }
    result->tilesWritten = int(jobs.size());
    return true;
}

bool SampleWorld::writeDatabase(Result* result, QString* error) const
{
    const QString path = databasePath();
    // A kept database leaves the points and links in the result untouched.
    if (!m_force && QFile::exists(path))
        return true;

    // Built beside the old file and swapped in at the end, so a failed run
    // leaves the previous database in place.
    const QString building = path + QStringLiteral(".new");
    // An interrupted run may have left a partial file under this name.
    QFile::remove(building);
    const TerrainPainter terrain(m_seed);
    if (!SampleRoute::write(building, terrain, &result->points, &result->links, error)) {
        QFile::remove(building);
        return false;
    }
    // QFile::rename refuses an existing target, so the old file has to go first.
    if ((QFile::exists(path) && !QFile::remove(path)) || !QFile::rename(building, path)) {
        *error = QStringLiteral("cannot replace %1").arg(path);
        QFile::remove(building);
        return false;
    }
    result->databaseWritten = true;
    return true;
}
