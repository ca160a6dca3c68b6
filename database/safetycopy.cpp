/*
 * Copies a route file into a folder through SQLite's backup interface and keeps only the newest
 * copies of that file. make() first opens a read transaction on the source, then calls readStarted
 * so that the caller can go on, and only then creates the folder and the copy. Older copies are
 * removed only after the new one is complete, so a failed attempt costs none of them.
 */
#include "database/safetycopy.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// A bounded wait for a bot script's write to finish before the copy.
constexpr int BusyTimeoutMs = 2000;

QString prefixOf(const QString& routeFile)
{
    // The tag comes from the absolute path, so files of the same name in different folders keep
    // separate copies. A file named map.v2.db3 gives "map.v2_", eight hex digits and "_".
    const QFileInfo info(routeFile);
    const QByteArray tag =
        QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(8);
    return info.completeBaseName() + QLatin1Char('_') + QString::fromLatin1(tag) + QLatin1Char('_');
}

QString errorOf(sqlite3* db)
{
    // SQLite leaves the handle null when it cannot allocate a connection, so there is none to ask
    // for a message.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

} // namespace

SafetyCopy::Result SafetyCopy::make(const QString& routeFile, const QString& folder,
                                    qint64 maxBytes, QString* path, QString* message,
                                    const std::function<void()>& readStarted)
{
    // Called once on every path out, at the latest on leaving.
    struct Started
    {
        const std::function<void()>& call;
        bool done = false;
        void operator()()
        {
            // The flag is set before the call, so the destructor does not call a second time after
            // the explicit call below.
            if (!done) {
                done = true;
                if (call) {
                    call();
                }
            }
        }
        ~Started() { (*this)(); }
    } started{readStarted};
    path->clear();

    const QFileInfo info(routeFile);
    // A file of exactly maxBytes is still copied. The message gives the limit in whole megabytes:
    // 52428800 shows as 50.
    if (info.size() > maxBytes) {
        *message = tr("Страховая копия %1 не сделана: файл больше %2 МБ")
                       .arg(routeFile)
                       .arg(maxBytes / (1024 * 1024));
        return Result::TooLarge;
    }
    // The read transaction comes first: the caller waits for it, and
    // creating the copy's folder and file can take long on a cold disk.
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    QString error;
    if (sqlite3_open_v2(routeFile.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        error = errorOf(source);
    } else {
        sqlite3_busy_timeout(source, BusyTimeoutMs);
        // A read transaction fixes what the copy shows before the caller
        // goes on; the backup then reads within it.
        sqlite3_stmt* read = nullptr;
        // A plain BEGIN takes no lock and fixes no state; the first read does. That is why a row
        // of sqlite_master is stepped before the caller is told to go on.
        if (sqlite3_exec(source, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(source, "SELECT count(*) FROM sqlite_master;", -1, &read, nullptr)
                   != SQLITE_OK
            || sqlite3_step(read) != SQLITE_ROW) {
            error = errorOf(source);
        }
        sqlite3_finalize(read);
    }
    // This also runs when opening or reading failed, so a waiting caller is released either way.
    started();
    // After an error on the source no folder is made, and folderMade is false for that reason too;
    // the checks below tell the two cases apart by the error text.
    const bool folderMade = error.isEmpty() && QDir().mkpath(folder);
    if (folderMade) {
        const QString prefix = prefixOf(routeFile);
        const QString time =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        *path = QDir(folder).filePath(prefix + time + QStringLiteral(".db3"));
        if (sqlite3_open_v2(path->toUtf8().constData(), &target,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            error = errorOf(target);
        } else {
            sqlite3_busy_timeout(target, BusyTimeoutMs);
            sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
            if (!backup) {
                error = errorOf(target);
            } else {
                // The -1 copies all remaining pages in one step, so anything but SQLITE_DONE means
                // the copy is incomplete.
                const int rc = sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
                if (rc != SQLITE_DONE)
                    error = QString::fromUtf8(sqlite3_errstr(rc));
            }
        }
    }
    if (source)
        sqlite3_exec(source, "COMMIT;", nullptr, nullptr, nullptr);
    // Either handle may still be null here, which sqlite3_close() accepts. Both are closed before
    // a failed copy's file is removed.
    sqlite3_close(target);
    sqlite3_close(source);
    if (error.isEmpty() && !folderMade) {
        *message =
            tr("Страховая копия %1 не сделана: не удалось создать папку %2").arg(routeFile, folder);
        return Result::Failed;
    }
    if (!error.isEmpty()) {
        // The path was cleared at the start, so it can only name the file of this attempt, never
        // one the caller passed in.
        QFile::remove(*path);
        path->clear();
        *message = tr("Страховая копия %1 не сделана: %2").arg(routeFile, error);
        return Result::Failed;
    }

    const QStringList copies = copiesOf(routeFile, folder);
    // The list runs from oldest to newest and includes the copy just made. With Kept + 2 copies,
    // indexes 0 and 1 are removed; with Kept or fewer, none.
    for (int i = 0; i + Kept < copies.size(); ++i)
        QFile::remove(copies.at(i));
    return Result::Made;
}

QStringList SafetyCopy::copiesOf(const QString& routeFile, const QString& folder)
{
    // The time in the name sorts the copies by age.
    const QString prefix = prefixOf(routeFile);
    QStringList copies;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // The prefix holds the path's tag, so other files in the folder and the copies of other
        // route files are neither listed nor removed by make().
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(".db3")))
            copies << dir.filePath(name);
    }
    return copies;
}
