#pragma once

// What every benchmark run needs around its measurements.

#include <QElapsedTimer>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <functional>

// The fastest of runs runs of work, in milliseconds.
inline double fastest(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Keeps the settings of this process, in either format, in folder: a
// benchmark never reads or writes the user's own.
inline void keepSettingsIn(const QString& folder)
{
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}
