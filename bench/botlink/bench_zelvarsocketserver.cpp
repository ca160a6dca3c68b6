// The bot link over loopback, in four parts, each beside its baseline from
// the same run. Runs a real window for the burst and flood parts; start it
// under a display (tools/with-xvfb.sh for a virtual one).
//
// throughput: a sender thread writes a pre-built stream of movement frames,
// and the server decodes it with one receiver counting the records in each
// batch. Beside it a plain socket reads the same bytes and throws them away:
// the cost of the transport alone. The read size is set by the sockets' read
// buffer size (the server passes it to each connection); the sender writes
// chunks of the same size, and the kernel's receive buffer on loopback grows
// well past 4 MiB, so reads of either size fill up while the receiver is busy.
//
// burst: 10,000 characters announced in one write, until the world map's
// characters list, shown by a combo box, holds all of them; beside the plain
// read of the same bytes.
//
// flood: one bot writes info frames as fast as the editor takes them for
// 10 s while a second bot reports a new position every 50 ms, with the real
// map view showing both over a small route graph. Measured: the longest gap
// between two painted frames, the lateness of a 10 ms timer, and the time
// from the second bot's write to the first frame painted after the editor
// took its report; beside the same figures with the second bot alone.
//
// memory: 1,000 connections each sending just under 1 MiB of one frame that
// never completes; the rise of resident memory beside the bytes sent.
//
// Usage: bench_zelvarsocketserver [frames]   (default 10000000, for throughput)

#include "botlink/playersmodel.h"
#include "botlink/zelvarframedecoder.h"
#include "botlink/zelvarsocketserver.h"
#include "database/gpsdatabase.h"
#include "support/benchrun.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSurfaceFormat>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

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

template <typename T>
void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

// One info frame: objId, a name of ASCII letters as UTF-16, a position.
QByteArray infoFrame(quint32 objId, const QByteArray& name, qint32 x, qint32 y)
{
    QByteArray body;
    put<qint16>(body, 0);
    put<quint32>(body, objId);
    put<qint16>(body, qint16(name.size() * 2));
    for (char letter : name)
        put<quint16>(body, quint16(letter));
    put<qint32>(body, x);
    put<qint32>(body, y);
    put<qint32>(body, 0);
    put<qint32>(body, 0);
    QByteArray frame;
    put<qint32>(frame, body.size());
    return frame + body;
}

// A blocking socket connected to 127.0.0.1:port.
int connectLoopback(quint16 port)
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
    return fd;
}

// Writes size bytes; false once the peer is gone.
bool sendAll(int fd, const char* data, qint64 size, int chunkSize)
{
    for (qint64 at = 0; at < size;) {
        const ssize_t sent =
            ::send(fd, data + at, size_t(qMin<qint64>(chunkSize, size - at)), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
    }
    return true;
}

// Writes size bytes unless stop is set first; false once the peer is gone or
// stop was set.
bool sendUnlessStopped(int fd, const char* data, qint64 size, const std::atomic<bool>& stop)
{
    for (qint64 at = 0; at < size;) {
        if (stop.load())
            return false;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 20) <= 0)
            continue;
        const ssize_t sent = ::send(fd, data + at, size_t(size - at), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN)
            return false;
        at += std::max<ssize_t>(sent, 0);
    }
    return true;
}

// Writes the whole stream to 127.0.0.1:port in chunks of chunkSize bytes.
void sendStream(const QByteArray& stream, quint16 port, int chunkSize)
{
    const int fd = connectLoopback(port);
    if (!sendAll(fd, stream.constData(), stream.size(), chunkSize)) {
        std::perror("send");
        std::exit(1);
    }
    ::close(fd);
}

qint64 steadyNs()
{
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Resident memory of this process in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Runs the event loop until done() holds or timeoutMs passed; false on timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1))];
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

constexpr int BurstCharacters = 10000;

// Milliseconds from the first byte of the burst to all of its characters
// listed in a combo box over the world map's characters model.
double burstListed(const QByteArray& burst)
{
    WorldMap map;
    ZelvarSocketServer server;
    server.startListening(0, QHostAddress(QHostAddress::LocalHost));
    QObject::connect(&server, &ZelvarSocketServer::reportsReceived, &map, &WorldMap::applyReports);
    QComboBox accounts;
    accounts.setModel(map.playersModel());
    accounts.show();
    QElapsedTimer timer;
    timer.start();
    std::thread sender(sendStream, std::cref(burst), server.serverPort(), 64 * 1024);
    const bool listed = runUntil([&] { return accounts.count() == BurstCharacters; }, 60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    sender.join();
    if (!listed) {
        std::fprintf(stderr, "burst: only %d characters listed\n", accounts.count());
        std::exit(1);
    }
    return ms;
}

void burstPart()
{
    QByteArray burst;
    for (quint32 objId = 1; objId <= BurstCharacters; ++objId)
        burst += infoFrame(objId, "Bot" + QByteArray::number(objId), qint32(objId * 10),
                           qint32(objId * 7));
    double listed = 1e9;
    double plain = 1e9;
    for (int run = 0; run < 3; ++run) {
        listed = std::min(listed, burstListed(burst));
        plain = std::min(plain, plainRead(burst, 64 * 1024).seconds * 1e3);
    }
    std::printf("burst: %d characters (%.1f KB) listed in %.1f ms; plain read of the same bytes "
                "%.2f ms\n",
                BurstCharacters, burst.size() / 1e3, listed, plain);
}

// Notes when the view's window is about to paint, so that a paint's time can
// be told from the time between paints.
class PaintStart : public QObject
{
public:
    qint64 at = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            at = steadyNs();
        return QObject::eventFilter(watched, event);
    }
};

struct FloodFigures
{
    double longestFrameGapMs = 0;
    double frameGap99Ms = 0;
    double longestTimerLatenessMs = 0;
    double timerLateness99Ms = 0;
    double longestPaintMs = 0;
    double longestReportMs = 0;
    double medianReportMs = 0;
    int reports = 0;
    qint64 floodFrames = 0;
    int frames = 0;
};

// The map view over a small graph while the second bot reports every 50 ms
// for seconds as character secondId, with or without a first bot flooding
// info frames.
FloodFigures floodRun(WorldMap& map, WorldWidget& view, bool flood, int seconds, quint32 secondId)
{
    ZelvarSocketServer server;
    server.startListening(0, QHostAddress(QHostAddress::LocalHost));
    QObject::connect(&server, &ZelvarSocketServer::reportsReceived, &map, &WorldMap::applyReports);
    qint64 floodFrames = 0;
    QObject::connect(&server, &ZelvarSocketServer::reportsReceived, &map,
                     [&](const ZelvarReportBatch& batch) {
                         for (const ZelvarObjectInfo& info : batch.infos)
                             floodFrames += info.objId == 1 ? 1 : 0;
                     });
    const QRect viewport = map.viewport();
    const quint16 port = server.serverPort();
    std::atomic<bool> stop{false};

    // The flood: the same character at changing places, in frames of 64 KiB.
    std::thread flooder;
    if (flood) {
        flooder = std::thread([&] {
            QByteArray block;
            for (int i = 0; block.size() < 64 * 1024; ++i)
                block += infoFrame(1, "Flood", viewport.left() + 100 + i % 500,
                                   viewport.top() + 100 + i % 300);
            const int fd = connectLoopback(port);
            while (sendUnlessStopped(fd, block.constData(), block.size(), stop)) {
            }
            ::close(fd);
        });
    }
    // The second bot: a new x every 50 ms; x tells the report's number.
    const int reportCount = seconds * 20;
    std::vector<std::atomic<qint64>> sentAt(size_t(reportCount) + 1);
    std::thread reporter([&] {
        const int fd = connectLoopback(port);
        for (int n = 1; n <= reportCount && !stop.load(); ++n) {
            const QByteArray frame =
                infoFrame(secondId, "Second", viewport.left() + 200 + n, viewport.top() + 400);
            sentAt[size_t(n)].store(steadyNs());
            if (!sendUnlessStopped(fd, frame.constData(), frame.size(), stop))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    });

    FloodFigures figures;
    std::vector<double> gaps;
    std::vector<double> reportLatencies;
    qint64 lastFrame = 0;
    int lastSeen = 0;
    PaintStart paintStart;
    view.installEventFilter(&paintStart);
    QMetaObject::Connection painted = QObject::connect(&view, &WorldWidget::frameSwapped, [&] {
        const qint64 now = steadyNs();
        if (lastFrame != 0)
            gaps.push_back((now - lastFrame) / 1e6);
        lastFrame = now;
        ++figures.frames;
        if (paintStart.at != 0)
            figures.longestPaintMs = std::max(figures.longestPaintMs, (now - paintStart.at) / 1e6);
        const auto second = map.playersModel()->findPlayer(secondId);
        if (!second)
            return;
        const int n = int(second->position().x()) - viewport.left() - 200;
        if (n > lastSeen && n <= reportCount) {
            lastSeen = n;
            reportLatencies.push_back((now - sentAt[size_t(n)].load()) / 1e6);
        }
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    qint64 lastTick = steadyNs();
    std::vector<double> lateness;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = steadyNs();
        lateness.push_back(std::max((now - lastTick) / 1e6 - 10.0, 0.0));
        lastTick = now;
    });
    ticker.start();
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    stop = true;
    // The senders end once their last write is taken.
    runUntil([&] { return false; }, 300);
    ticker.stop();
    QObject::disconnect(painted);
    view.removeEventFilter(&paintStart);
    if (flooder.joinable())
        flooder.join();
    reporter.join();
    // Closing connections are seen by the server while it still exists.
    runUntil([&] { return server.connectionCount() == 0; }, 5000);

    figures.longestTimerLatenessMs =
        lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end());
    figures.timerLateness99Ms = percentile(lateness, 0.99);
    figures.longestFrameGapMs = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    figures.frameGap99Ms = percentile(gaps, 0.99);
    figures.reports = int(reportLatencies.size());
    figures.longestReportMs =
        reportLatencies.empty() ? 0
                                : *std::max_element(reportLatencies.begin(), reportLatencies.end());
    figures.medianReportMs = percentile(reportLatencies, 0.5);
    figures.floodFrames = floodFrames;
    return figures;
}

void floodPart(const QString& folder)
{
    const QString path = folder + QStringLiteral("/flood.db3");
    {
        GpsDatabase database(path);
        database.beginTransaction();
        for (int i = 0; i < 1000; ++i)
            database.addPoint(10000 + (i % 40) * 20, 10000 + (i / 40) * 20, 0, QString());
        database.commitTransaction();
    }
    WorldMap map;
    // Opening a file copies it for safety; the copies stay with the files.
    map.setSafetyCopyFolder(folder + QStringLiteral("/safety-copies"));
    map.setViewport(QRect(9800, 9800, 800, 600));
    WorldWidget view(&map, nullptr);
    view.resize(800, 600);
    view.show();
    runUntil([&] { return view.isValid() && view.windowHandle()->isExposed(); }, 10000);
    map.setDatabasePath(path);
    QCoreApplication::processEvents();

    std::printf("flood: %-22s %7s %10s %10s %10s %10s %10s %12s %8s %14s\n", "", "frames",
                "gap max", "gap p99", "paint max", "late max", "late p99", "report max", "median",
                "flood frames/s");
    const auto print = [](const char* label, const FloodFigures& f, int seconds) {
        std::printf(
            "flood: %-22s %7d %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.1f ms %9.1f ms %5.1f ms "
            "%14.0f\n",
            label, f.frames, f.longestFrameGapMs, f.frameGap99Ms, f.longestPaintMs,
            f.longestTimerLatenessMs, f.timerLateness99Ms, f.longestReportMs, f.medianReportMs,
            double(f.floodFrames) / seconds);
        std::fflush(stdout);
    };
    // Two runs of each, as a busy machine's scheduling shows in the maxima.
    quint32 secondId = 2;
    for (int run = 0; run < 2; ++run) {
        print("second bot alone, 3 s", floodRun(map, view, false, 3, secondId++), 3);
        print("with the flood, 10 s", floodRun(map, view, true, 10, secondId++), 10);
    }
}

void memoryPart()
{
    constexpr int Connections = 1000;
    constexpr int Body = 1048576;
    constexpr int Sent = Body - 1024;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * Connections + 512) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * Connections + 512);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ZelvarSocketServer server;
    server.setMaxConnections(Connections);
    server.startListening(0, QHostAddress(QHostAddress::LocalHost));
    QByteArray frame;
    put<qint32>(frame, Body);
    put<qint16>(frame, 1);
    frame.append(QByteArray(Sent - 2, '\x5a'));
    const qint64 before = residentBytes();

    std::atomic<qint64> sentBytes{0};
    std::atomic<bool> written{false};
    std::atomic<bool> release{false};
    const quint16 port = server.serverPort();
    std::thread sender([&] {
        std::vector<int> fds;
        std::vector<qint64> at;
        for (int i = 0; i < Connections; ++i) {
            const int fd = connectLoopback(port);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fds.push_back(fd);
            at.push_back(0);
        }
        // Writes what the system takes, for at most 20 s.
        const qint64 deadline = steadyNs() + qint64(20) * 1000000000;
        int open = Connections;
        while (open > 0 && steadyNs() < deadline) {
            std::vector<pollfd> waiting;
            for (int i = 0; i < Connections; ++i) {
                if (at[size_t(i)] < frame.size())
                    waiting.push_back({fds[size_t(i)], POLLOUT, 0});
            }
            ::poll(waiting.data(), waiting.size(), 100);
            open = 0;
            for (int i = 0; i < Connections; ++i) {
                qint64& done = at[size_t(i)];
                if (done >= frame.size())
                    continue;
                const ssize_t n = ::send(fds[size_t(i)], frame.constData() + done,
                                         size_t(frame.size() - done), MSG_NOSIGNAL);
                if (n > 0) {
                    done += n;
                    sentBytes += n;
                }
                if (done < frame.size())
                    ++open;
            }
        }
        written = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int fd : fds)
            ::close(fd);
    });
    runUntil([&] { return written.load(); }, 30000);
    // The editor settles: what it can read has been read.
    runUntil([&] { return false; }, 2000);
    const qint64 held = residentBytes();
    const int connected = server.connectionCount();
    const qint64 heldByServer = server.heldBytes();
    release = true;
    sender.join();
    runUntil([&] { return server.connectionCount() == 0; }, 10000);
    runUntil([&] { return false; }, 200);
    const qint64 after = residentBytes();
    std::printf("memory: %d connections, %.0f MB sent (%.0f%% of %d x %.2f MiB); resident memory "
                "%.0f MB -> %.0f MB (rise %.0f MB, partial frames held %.0f MB) -> %.0f MB after "
                "they closed\n",
                connected, sentBytes.load() / 1e6,
                100.0 * double(sentBytes.load()) / (double(Connections) * frame.size()),
                Connections, frame.size() / 1048576.0, before / 1e6, held / 1e6,
                (held - before) / 1e6, heldByServer / 1e6, after / 1e6);
}

} // namespace

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(marlwick);
    // Each new character's debug line would measure the terminal.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QTemporaryDir dir;
    keepSettingsIn(dir.filePath(QStringLiteral("s")));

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
    std::fflush(stdout);
    burstPart();
    std::fflush(stdout);
    floodPart(dir.path());
    std::fflush(stdout);
    memoryPart();
    return 0;
}
