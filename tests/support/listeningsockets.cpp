#include "listeningsockets.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace ListeningSockets {

namespace {

// The state column's value for a listening socket.
const QByteArray Listen = QByteArrayLiteral("0A");

// The tables print an address as 32-bit words in hexadecimal, each word as
// the number its bytes make in this machine's byte order; copying the words
// back into memory gives the address bytes in network order.
QHostAddress parseAddress(const QByteArray& hex)
{
    const int words = hex.size() / 8;
    if (hex.size() % 8 != 0 || (words != 1 && words != 4))
        return {};
    quint8 bytes[16] = {};
    for (int i = 0; i < words; ++i) {
        bool ok = false;
        const quint32 word = hex.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return {};
        std::memcpy(bytes + i * 4, &word, sizeof word);
    }
    return words == 1 ? QHostAddress(qFromBigEndian<quint32>(bytes)) : QHostAddress(bytes);
}

// Each line after the heading: slot, local ADDRESS:PORT, remote address,
// state, and more columns.
void readTable(const QString& path, quint16 port, QList<QHostAddress>& found)
{
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        if (columns.size() < 4 || columns.at(3) != Listen)
            continue;
        const QList<QByteArray> local = columns.at(1).split(':');
        bool ok = false;
        if (local.size() != 2 || local.at(1).toUInt(&ok, 16) != port || !ok)
            continue;
        found.append(parseAddress(local.at(0)));
    }
}

} // namespace

QList<QHostAddress> addresses(quint16 port)
{
    QList<QHostAddress> found;
    readTable(QStringLiteral("/proc/net/tcp"), port, found);
    readTable(QStringLiteral("/proc/net/tcp6"), port, found);
    return found;
}

} // namespace ListeningSockets
