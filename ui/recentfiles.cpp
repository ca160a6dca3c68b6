/*
 * Adding or removing entries reads the whole list from the settings, edits a copy and writes it
 * back, so nothing is held between calls.
 */
#include "ui/recentfiles.h"

#include "app/settings.h"

#include <QFileInfo>

#include <algorithm>

QStringList RecentFiles::files()
{
    return Settings::recentFiles();
}

QStringList RecentFiles::added(const QStringList& files, const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList result{absolute};
    for (const QString& file : files) {
        // The new path already counts in result, so at most MaxRecentFiles - 1 old entries follow
        // it, and the last ones are cut off.
        if (file != absolute && result.size() < Settings::MaxRecentFiles)
            result << file;
    }
    return result;
}

void RecentFiles::remember(const QString& path)
{
    Settings::setRecentFiles(added(files(), path));
}

void RecentFiles::forget(const QString& path)
{
    QStringList list = files();
    // Compares text only, so path must be spelled as it is stored.
    list.removeAll(path);
    Settings::setRecentFiles(list);
}

void RecentFiles::removeMissing()
{
    QStringList list = files();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const QString& file) { return !QFileInfo::exists(file); }),
               list.end());
    Settings::setRecentFiles(list);
}

void RecentFiles::clear()
{
    Settings::setRecentFiles(QStringList());
}
