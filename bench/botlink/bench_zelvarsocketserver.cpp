// Throughput of the bot link over loopback: a sender thread writes a pre-built
// stream of movement frames, and the server decodes it with one receiver
// counting the records. Beside it, in the same run, a plain socket reads the
// same bytes and throws them away: the cost of the transport alone.
//
// The read size is set by QAbstractSocket::setReadBufferSize on the receiving
// socket (the server passes it to each connection): one read notification
// takes at most that many bytes from the system. The sender writes chunks of
// the same size, and the kernel's receive buffer on loopback grows well past
// 4 MiB, so reads of either size fill up while the receiver is busy.
//
// Usage: bench_zelvarsocketserver [frames]   (default 10000000)

#include "botlink/zelvarframedecoder.h"
#include "botlink/zelvarsocketserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

constexpr int FrameSize = 22;

QByteArray movementStream(qint64 frames)
{
    QByteArray stream(int(frames * FrameSize), Qt::Uninitialized);
    char* out = stream.data();
    for (qint64 i = 0; i < frames; ++i, out += FrameSize) {
        qToLittleEndian<qint32>(18, out);
        qToLittleEndian<qint16>(1, out + 4);
        qToLittleEndian<quint32>(quint32(i % 50), out + 6);
        qToLittleEndian<qint32>(qint32(i), out + 10);
        qToLittleEndian<qint32>(qint32(-i), out + 14);
        qToLittleEndian<qint32>(qint32(i % 1000), out + 18);
    }
    return stream;
}

// Writes the whole stream to 127.0.0.1:port in chunks of chunkSize bytes.
void sendStream(const QByteArray& stream, quint16 port, int chunkSize)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    for (int at = 0; at < stream.size();) {
        const ssize_t sent =
            ::send(fd, stream.constData() + at, size_t(qMin(chunkSize, stream.size() - at)), 0);
        if (sent <= 0) {
            std::perror("send");
            std::exit(1);
        }
        at += int(sent);
    }
    ::close(fd);
}

struct Result
{
    double seconds = 0;
    qint64 reads = 0;
};

// Reads and discards the stream on a plain socket.
Result plainRead(const QByteArray& stream, int readSize)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket* socket = nullptr;
    qint64 received = 0;
    Result result;
    QElapsedTimer timer;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        socket = server.nextPendingConnection();
        socket->setReadBufferSize(readSize);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&] {
            while (socket->bytesAvailable() > 0) {
                received += socket->readAll().size();
                ++result.reads;
            }
            if (received == stream.size())
                QCoreApplication::exit();
        });
    });
    timer.start();
    std::thread sender(sendStream, std::cref(stream), server.serverPort(), readSize);
    QCoreApplication::exec();
    result.seconds = timer.nsecsElapsed() / 1e9;
    sender.join();
    return result;
}

// Decodes the stream with the bot server; one receiver counts the records.
Result decodeThroughServer(const QByteArray& stream, int readSize)
{
    ZelvarSocketServer server;
    server.setReadBufferSize(readSize);
    server.startListening(0, QHostAddress(QHostAddress::LocalHost));
    const qint64 frames = stream.size() / FrameSize;
    qint64 count = 0;
    qint64 checksum = 0;
    QObject::connect(&server, &ZelvarSocketServer::reportsReceived, &server,
                     [&](const ZelvarReportBatch& batch) {
                         for (const ZelvarObjectMovingInfo& info : batch.movings)
                             checksum += info.x;
                         count += qint64(batch.movings.size());
                         if (count == frames)
                             QCoreApplication::exit();
                     });
    Result result;
    // Counts the read notifications of the server's connection, for the
    // average read size; the server's own handler runs first.
    for (QTcpServer* listener : server.findChildren<QTcpServer*>()) {
        QObject::connect(listener, &QTcpServer::newConnection, &server, [&, listener] {
            for (QTcpSocket* socket : listener->findChildren<QTcpSocket*>())
                QObject::connect(socket, &QTcpSocket::readyRead, &server, [&] { ++result.reads; });
        });
    }
    QElapsedTimer timer;
    timer.start();
    std::thread sender(sendStream, std::cref(stream), server.serverPort(), readSize);
    QCoreApplication::exec();
    result.seconds = timer.nsecsElapsed() / 1e9;
    sender.join();
    if (checksum != (frames - 1) * frames / 2) {
        std::fprintf(stderr, "wrong records decoded\n");
        std::exit(1);
    }
    return result;
}

// Frames per second of the cutter and decoder alone, fed from memory in
// 64 KiB chunks, with a plain callback counting the records.
double decodeInMemory(const QByteArray& stream)
{
    qint64 count = 0;
    ZelvarFrameDecoder decoder([](const ZelvarObjectInfo&) {},
                               [&count](const ZelvarObjectMovingInfo&) { ++count; });
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < stream.size(); at += 65536)
        decoder.feed(stream.constData() + at, qMin(65536, stream.size() - at));
    const double seconds = timer.nsecsElapsed() / 1e9;
    return count / seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 frames = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10000000;
    if (frames <= 0 || frames * FrameSize > 2000000000) {
        std::fprintf(stderr, "frames: 1 .. %d\n", 2000000000 / FrameSize);
        return 1;
    }
    const QByteArray stream = movementStream(frames);
    std::printf("%lld movement frames, %.1f MB over 127.0.0.1\n", static_cast<long long>(frames),
                stream.size() / 1e6);
    std::printf("%-9s %18s %14s %18s %10s\n", "read size", "plain frames/s", "plain MB/s",
                "decoded frames/s", "ratio");
    // Each figure is the best of a few runs, as loopback throughput varies.
    constexpr int Runs = 3;
    for (int readSize : {64 * 1024, 4 * 1024 * 1024}) {
        Result plain{1e9, 0};
        Result decoded{1e9, 0};
        for (int run = 0; run < Runs; ++run) {
            const Result p = plainRead(stream, readSize);
            if (p.seconds < plain.seconds)
                plain = p;
            const Result d = decodeThroughServer(stream, readSize);
            if (d.seconds < decoded.seconds)
                decoded = d;
        }
        const double plainRate = frames / plain.seconds;
        const double decodedRate = frames / decoded.seconds;
        std::printf(
            "%5d KiB %18.0f %14.0f %18.0f %10.2f   (KiB per read: plain %.0f, server %.0f)\n",
            readSize / 1024, plainRate, stream.size() / plain.seconds / 1e6, decodedRate,
            decodedRate / plainRate, stream.size() / 1024.0 / plain.reads,
            stream.size() / 1024.0 / decoded.reads);
    }
    std::printf("in memory: decoder alone %.0f frames/s\n", decodeInMemory(stream));
    return 0;
}
