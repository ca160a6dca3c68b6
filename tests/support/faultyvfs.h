#pragma once

#include <QString>

// An SQLite file system over the default one that fails chosen calls on
// demand, as a full disk or a failing device would. install() makes it the
// default, so every connection opened afterwards, the program's included,
// goes through it. Faults hit only files whose path starts with the armed
// path (a database and its journal), and every matching call after the first
// `skip` ones fails until clear().
namespace FaultyVfs {

enum class Fault {
    // Any write to the database or its journal: SQLITE_FULL.
    DiskFull,
    // Writes to the database file itself, which happen when a transaction
    // commits: SQLITE_IOERR_WRITE.
    CommitWriteError,
    // Syncing any file, which a commit needs: SQLITE_IOERR_FSYNC.
    SyncError,
    // Reads of the database file itself, as a failing device in the middle
    // of a table would: SQLITE_IOERR_READ.
    ReadError,
};

void install();
void uninstall();
void arm(Fault fault, const QString& path, int skip = 0);
void clear();
// Calls failed since the last arm().
int failures();
// Calls the armed fault would hit that were let through since the last
// arm(): arming with a large skip counts what an operation does.
int passed();

} // namespace FaultyVfs
