#pragma once

#include <QMetaType>
#include <QtGlobal>

// One decoded movement report of a bot: a position on a character's way.
struct ZelvarObjectMovingInfo
{
    quint32 objId = 0;
    qint32 x = 0, y = 0, z = 0;
};

Q_DECLARE_METATYPE(ZelvarObjectMovingInfo)
