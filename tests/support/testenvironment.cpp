#include "testenvironment.h"

#include <QSettings>
#include <QTemporaryDir>

static void initProgramResources()
{
    Q_INIT_RESOURCE(marlwick);
}

namespace TestEnvironment {

static QTemporaryDir& settingsFolder()
{
    static QTemporaryDir dir;
    return dir;
}

void prepare()
{
    const QString dir = settingsFolder().path();
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, dir);
        QSettings::setPath(format, QSettings::SystemScope, dir + QStringLiteral("/system"));
    }
    initProgramResources();
}

QString settingsDir()
{
    return settingsFolder().path();
}

} // namespace TestEnvironment
