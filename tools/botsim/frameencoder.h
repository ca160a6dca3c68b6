#pragma once

#include <QByteArray>
#include <QString>

// Builds the frames a bot script sends to the editor: a little-endian signed
// 32-bit body length, then the body. Info bodies carry the character's name as
// UTF-16LE code units without a byte-order mark; movement bodies carry only
// the object id and the position.
class FrameEncoder
{
public:
    // The message type codes at the start of every body.
    enum Type : qint16 { UpdateObjectInfo = 0, UpdateObjectMoving = 1 };

    // The name length on the wire is a signed 16-bit byte count, so longer
    // names are cut to this many UTF-16 code units (never inside a pair).
    static constexpr int MaxNameUnits = 16383;

    static QByteArray infoFrame(quint32 objId, const QString& name, qint32 x, qint32 y, qint32 z,
                                qint32 reserved = 0);
    static QByteArray movingFrame(quint32 objId, qint32 x, qint32 y, qint32 z);
};
