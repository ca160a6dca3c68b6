/*
 * Redirects settings and application data into one temporary folder that is shared by prepare()
 * and settingsDir().
 */
#include "testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Q_INIT_RESOURCE does not work inside a namespace, hence a function outside TestEnvironment.
static void initProgramResources()
{
    Q_INIT_RESOURCE(marlwick);
}

namespace TestEnvironment {

static QTemporaryDir& settingsFolder()
{
    // Made on first use and deleted with its contents when the process exits.
    static QTemporaryDir dir;
    return dir;
}

void prepare()
{
    const QString dir = settingsFolder().path();
    // QSettings objects that already exist keep their old path, so this has to run before any is
    // made.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, dir);
        QSettings::setPath(format, QSettings::SystemScope, dir + QStringLiteral("/system"));
    }
    // Safety copies and other application data go there as well.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir + QStringLiteral("/data")));
    initProgramResources();
}

QString settingsDir()
{
    return settingsFolder().path();
}

} // namespace TestEnvironment
