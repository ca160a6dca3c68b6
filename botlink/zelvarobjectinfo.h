#pragma once

#include <QMetaType>
#include <QString>

// One decoded info report of a bot: who a character is and where it stands.
struct ZelvarObjectInfo
{
    quint32 objId = 0;
    QString name;
    qint32 x = 0, y = 0, z = 0, reserved = 0;
};

Q_DECLARE_METATYPE(ZelvarObjectInfo)
