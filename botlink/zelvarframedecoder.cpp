#include "botlink/zelvarframedecoder.h"

#include <QtEndian>

#include <utility>

namespace {

constexpr int LengthPrefixSize = 4;
constexpr int NameOffset = 8;

// Reads a little-endian integer at offset, or 0 when it does not lie wholly
// inside the body.
template <typename T>
T readField(const char* body, int size, int offset)
{
    if (offset < 0 || offset > size - int(sizeof(T)))
        return 0;
    return qFromLittleEndian<T>(body + offset);
}

// count bytes of UTF-16 code units, an odd last byte ignored. A leading byte
// order mark chooses the order and is dropped; without one the units are
// little-endian.
QString decodeName(const char* bytes, int count)
{
    auto units = reinterpret_cast<const uchar*>(bytes);
    int unitCount = count / 2;
    bool bigEndian = false;
    if (unitCount > 0) {
        if (units[0] == 0xFF && units[1] == 0xFE) {
            units += 2;
            --unitCount;
        } else if (units[0] == 0xFE && units[1] == 0xFF) {
            bigEndian = true;
            units += 2;
            --unitCount;
        }
    }
    QString name(unitCount, Qt::Uninitialized);
    QChar* out = name.data();
    for (int i = 0; i < unitCount; ++i) {
        const uchar first = units[2 * i];
        const uchar second = units[2 * i + 1];
        out[i] =
            bigEndian ? QChar(ushort(first << 8 | second)) : QChar(ushort(second << 8 | first));
    }
    return name;
}

} // namespace

ZelvarFrameDecoder::ZelvarFrameDecoder(InfoHandler infoHandler, MovingHandler movingHandler)
    : m_infoHandler(std::move(infoHandler))
    , m_movingHandler(std::move(movingHandler))
{}

bool ZelvarFrameDecoder::feed(const QByteArray& chunk)
{
    return feed(chunk.constData(), chunk.size());
}

bool ZelvarFrameDecoder::feed(const char* data, int size)
{
    if (m_status != Status::Ok)
        return false;
    int position = 0;
    if (!m_buffer.isEmpty()) {
        // Complete the unit begun in an earlier chunk.
        const int unitSize = m_pendingLength == 0 ? LengthPrefixSize : m_pendingLength;
        position = qMin(unitSize - m_buffer.size(), size);
        m_buffer.append(data, position);
        if (m_buffer.size() < unitSize)
            return true;
        QByteArray unit;
        unit.swap(m_buffer);
        if (m_pendingLength == 0) {
            if (!acceptLength(qFromLittleEndian<qint32>(unit.constData())))
                return false;
        } else {
            m_pendingLength = 0;
            decodeBody(unit.constData(), unit.size());
        }
    }
    position = cutFrames(data, size, position);
    if (m_status != Status::Ok)
        return false;
    if (position < size) {
        if (m_pendingLength > 0)
            m_buffer.reserve(m_pendingLength);
        m_buffer.append(data + position, size - position);
    }
    return true;
}

int ZelvarFrameDecoder::unitRemainder() const
{
    if (m_buffer.isEmpty())
        return 0;
    const int unitSize = m_pendingLength == 0 ? LengthPrefixSize : m_pendingLength;
    return unitSize - m_buffer.size();
}

bool ZelvarFrameDecoder::acceptLength(qint32 length)
{
    if (length < 0)
        m_status = Status::NegativeLength;
    else if (length > MaxFrameLength)
        m_status = Status::OversizeLength;
    else
        m_pendingLength = length;
    return m_status == Status::Ok;
}

// Cuts and decodes the frames that lie wholly in data from position on and
// returns where the first unfinished unit starts.
int ZelvarFrameDecoder::cutFrames(const char* data, int size, int position)
{
    for (;;) {
        if (m_pendingLength == 0) {
            if (size - position < LengthPrefixSize)
                return position;
            const qint32 length = qFromLittleEndian<qint32>(data + position);
            position += LengthPrefixSize;
            if (!acceptLength(length))
                return position;
            continue;
        }
        if (size - position < m_pendingLength)
            return position;
        const int bodySize = m_pendingLength;
        m_pendingLength = 0;
        decodeBody(data + position, bodySize);
        position += bodySize;
    }
}

void ZelvarFrameDecoder::decodeBody(const char* body, int size) const
{
    switch (readField<qint16>(body, size, 0)) {
    case 0: {
        ZelvarObjectInfo info;
        info.objId = readField<quint32>(body, size, 2);
        // A negative name length is no sender's doing: the name is empty and
        // the fields follow as if the length were 0.
        const int nameLength = qMax<int>(readField<qint16>(body, size, 6), 0);
        const int present = qBound(0, size - NameOffset, nameLength);
        if (present > 0)
            info.name = decodeName(body + NameOffset, present);
        const int fields = NameOffset + nameLength;
        info.x = readField<qint32>(body, size, fields);
        info.y = readField<qint32>(body, size, fields + 4);
        info.z = readField<qint32>(body, size, fields + 8);
        info.reserved = readField<qint32>(body, size, fields + 12);
        m_infoHandler(info);
        break;
    }
    case 1: {
        ZelvarObjectMovingInfo info;
        info.objId = readField<quint32>(body, size, 2);
        info.x = readField<qint32>(body, size, 6);
        info.y = readField<qint32>(body, size, 10);
        info.z = readField<qint32>(body, size, 14);
        m_movingHandler(info);
        break;
    }
    default:
        break;
    }
}
