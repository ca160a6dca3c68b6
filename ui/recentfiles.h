#pragma once

#include <QString>
#include <QStringList>

// The list behind File > Recent files, kept in the settings: the databases
// opened last, newest first, each once, by absolute path.
class RecentFiles
{
public:
    static QStringList files();
    // Puts path first, removing an earlier entry of the same file and the
    // oldest beyond the limit.
    static void remember(const QString& path);
    static void forget(const QString& path);
    // Drops the files that no longer exist.
    static void removeMissing();
    static void clear();

    // The list with path first, as remember stores it.
    static QStringList added(const QStringList& files, const QString& path);
};
