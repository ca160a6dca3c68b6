/*
 * Puts a layer between SQLite and its default file system that can make reads, writes and syncs
 * fail. install() registers a copy of the default with its own open function; each file opened
 * through it gets a FaultyFile, whose methods ask strikes() before passing the call to the real
 * file. arm() and clear() set what strikes() looks for, in one FaultState shared by all files and
 * guarded by a mutex. A connection opened before install() does not pass through here.
 */
#include "support/faultyvfs.h"

#include <sqlite3.h>

#include <QByteArray>

#include <cstring>
#include <mutex>

namespace {

struct FaultState
{
    std::mutex mutex;
    bool armed = false;
    FaultyVfs::Fault fault = FaultyVfs::Fault::DiskFull;
    // UTF-8, as SQLite passes file names, so that the two can be compared byte by byte.
    QByteArray path;
    // Matching calls still to be let through; strikes() counts it down.
    int skip = 0;
    int failures = 0;
    int passed = 0;
};

// Built on first use, which C++ makes safe when several threads get here at once.
FaultState& state()
{
    static FaultState faults;
    return faults;
}

sqlite3_vfs* realVfs = nullptr;
// SQLite keeps a pointer to this record while it is registered, so it has static storage.
sqlite3_vfs faultyVfs;
bool installed = false;

// Our file record; the real file's record follows it in the same block.
struct FaultyFile
{
    // Must stay the first member: SQLite knows only a sqlite3_file pointer, and the casts back to
    // FaultyFile rely on both having the same address.
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDatabase;
    char path[512];
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<FaultyFile*>(file)->real;
}

enum class Call { Read, Write, Sync };

// Whether this call is to fail.
bool strikes(sqlite3_file* file, Call call)
{
    auto* faulty = reinterpret_cast<FaultyFile*>(file);
    FaultState& faults = state();
    std::lock_guard<std::mutex> lock(faults.mutex);
    // Compares only as many bytes as the armed path has, so an empty path matches every file, even
    // one without a name.
    if (!faults.armed
        || std::strncmp(faulty->path, faults.path.constData(), size_t(faults.path.size())) != 0)
        return false;
    const bool matches = (faults.fault == FaultyVfs::Fault::DiskFull && call == Call::Write)
                         || (faults.fault == FaultyVfs::Fault::CommitWriteError
                             && call == Call::Write && faulty->mainDatabase)
                         || (faults.fault == FaultyVfs::Fault::SyncError && call == Call::Sync)
                         || (faults.fault == FaultyVfs::Fault::ReadError && call == Call::Read
                             && faulty->mainDatabase);
    if (!matches)
        return false;
    // With a skip of 2, the first two matching calls pass and are counted in passed; the third and
    // all later ones fail.
    if (faults.skip > 0) {
        --faults.skip;
        ++faults.passed;
        return false;
    }
    ++faults.failures;
    return true;
}

int fileClose(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    // The real file has no methods if its open failed, and then there is nothing to close. The
    // memory of both records belongs to SQLite and is not freed here.
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    if (strikes(file, Call::Read))
        return SQLITE_IOERR_READ;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

// A failing write never reaches the real file, so its content stays as it was, with no partial
// write.
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (strikes(file, Call::Write)) {
        return state().fault == FaultyVfs::Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

// Never fails on purpose, so even with a full disk armed a file can still be cut short.
int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}

int fileSync(sqlite3_file* file, int flags)
{
    if (strikes(file, Call::Sync))
        return SQLITE_IOERR_FSYNC;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}

int fileLock(sqlite3_file* file, int level)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xLock(real, level);
}

int fileUnlock(sqlite3_file* file, int level)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnlock(real, level);
}

int fileCheckReservedLock(sqlite3_file* file, int* result)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, result);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileControl(real, op, argument);
}

int fileSectorSize(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSectorSize(real);
}

int fileDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1 methods only: no shared memory (so no write-ahead log) and no
// memory mapping, which route files do not use.
const sqlite3_io_methods faultyMethods = {
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* faulty = reinterpret_cast<FaultyFile*>(file);
    faulty->base.pMethods = nullptr;
    // SQLite allocates szOsFile bytes for each file, which install() sets to the size of both
    // records; the real one starts right after ours.
    faulty->real = reinterpret_cast<sqlite3_file*>(faulty + 1);
    faulty->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    faulty->path[0] = '\0';
    if (name) {
        std::strncpy(faulty->path, name, sizeof faulty->path - 1);
        // strncpy leaves no terminator when the name fills the buffer, so one is set here; longer
        // names are cut to 511 bytes.
        faulty->path[sizeof faulty->path - 1] = '\0';
    }
    // The real open gets its own file system record, not ours, as it may rely on data kept there.
    const int rc = realVfs->xOpen(realVfs, name, faulty->real, flags, outFlags);
    // SQLite calls xClose whenever the methods are set, even after a failed open, so ours are set
    // exactly when the real file has some.
    if (faulty->real->pMethods)
        faulty->base.pMethods = &faultyMethods;
    return rc;
}

} // namespace

void FaultyVfs::install()
{
    if (installed)
        return;
    // Has to be looked up before ours is registered as the default, or the lookup would return our
    // own record.
    realVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's functions for deleting files, checking access, full paths and
    // the like; only opening is replaced.
    faultyVfs = *realVfs;
    // Version 1 keeps SQLite from using the fields that later versions of the record added.
    faultyVfs.iVersion = 1;
    faultyVfs.zName = "marlwick-faulty";
    faultyVfs.szOsFile = int(sizeof(FaultyFile)) + realVfs->szOsFile;
    faultyVfs.pNext = nullptr;
    faultyVfs.xOpen = vfsOpen;
    sqlite3_vfs_register(&faultyVfs, 1);
    installed = true;
}

void FaultyVfs::uninstall()
{
    if (!installed)
        return;
    clear();
    sqlite3_vfs_unregister(&faultyVfs);
    // Registering the real one again makes it the default explicitly, rather than leaving the
    // choice to SQLite.
    sqlite3_vfs_register(realVfs, 1);
    installed = false;
}

void FaultyVfs::arm(Fault fault, const QString& path, int skip)
{
    FaultState& faults = state();
    std::lock_guard<std::mutex> lock(faults.mutex);
    faults.armed = true;
    faults.fault = fault;
    faults.path = path.toUtf8();
    faults.skip = skip;
    faults.failures = 0;
    faults.passed = 0;
}

void FaultyVfs::clear()
{
    FaultState& faults = state();
    std::lock_guard<std::mutex> lock(faults.mutex);
    // The counters stay, so they can still be read after the fault is lifted; the next arm()
    // resets them.
    faults.armed = false;
}

int FaultyVfs::failures()
{
    FaultState& faults = state();
    std::lock_guard<std::mutex> lock(faults.mutex);
    return faults.failures;
}

int FaultyVfs::passed()
{
    FaultState& faults = state();
    std::lock_guard<std::mutex> lock(faults.mutex);
    return faults.passed;
}
