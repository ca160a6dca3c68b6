/*
 * Serialises bot messages: each public method writes its fields through append() in wire order,
 * whatever the host's byte order, and withLength() then puts the body size in front.
 */
#include "botsim/frameencoder.h"

#include <QtEndian>

#include <algorithm>

namespace {

template <typename T>
void append(QByteArray* bytes, T value)
{
    char buffer[sizeof(T)];
    qToLittleEndian<T>(value, buffer);
    bytes->append(buffer, int(sizeof(T)));
}

QByteArray withLength(const QByteArray& body)
{
    QByteArray frame;
    frame.reserve(4 + body.size());
    append<qint32>(&frame, body.size());
    frame.append(body);
    return frame;
}

} // namespace

QByteArray FrameEncoder::infoFrame(quint32 objId, const QString& name, qint32 x, qint32 y, qint32 z,
                                   qint32 reserved)
{
    // The limit keeps the byte count at 32766 or less, inside qint16. A cut that would leave only
    // the first half of a surrogate pair drops that half too.
    int units = std::min(name.size(), MaxNameUnits);
    if (units > 0 && units < name.size() && name.at(units - 1).isHighSurrogate())
        --units;

    QByteArray body;
    // The fixed fields take 2 + 4 + 2 + 16 = 24 bytes; a name of five units adds 10, giving a
    // 34-byte body and a 38-byte frame.
    body.reserve(24 + 2 * units);
    append<qint16>(&body, UpdateObjectInfo);
    append<quint32>(&body, objId);
    append<qint16>(&body, qint16(2 * units));
    for (int i = 0; i < units; ++i)
        append<quint16>(&body, name.at(i).unicode());
    append<qint32>(&body, x);
    append<qint32>(&body, y);
    append<qint32>(&body, z);
    append<qint32>(&body, reserved);
    return withLength(body);
}

QByteArray FrameEncoder::movingFrame(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    QByteArray body;
    body.reserve(18);
    append<qint16>(&body, UpdateObjectMoving);
    append<quint32>(&body, objId);
    append<qint32>(&body, x);
    append<qint32>(&body, y);
    append<qint32>(&body, z);
    return withLength(body);
}
