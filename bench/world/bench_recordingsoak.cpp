// A bot recording into a large route file (a lattice of points with short
// links, as the map view benchmark's): one character moved 100 times per
// second for a given time (default 60 s) by a sender thread over a real
// loopback connection, with recording on for that character as the editor
// wires it (reports to the world map, its recorded steps to the mouse state
// machine's point adding), the real map view shown and following the
// character. Measured: the reports sent, the points and links the file holds
// at the end (read on a connection of its own), the frames painted and the
// lateness of a 16 ms timer on the GUI thread (max and 99th percentile, and
// in frames). The baseline is the same run with recording off. Where the
// long stretches go: each frame split at the view's aboutToCompose into its
// drawing (the layers' passes and the flush of their GL work) and the
// composing of the window and the buffer swap, and the time each turn of
// applying reports takes (with recording on: the recorded points, their
// links, the selection and the commit). First, the look-up of the nearest
// point for a report through the point grid, beside a walk over every point.
//
// Usage: bench_recordingsoak [seconds] [points] [multiplier]  (default 60,
// 1,000,000 and 1 world unit per pixel)
// Runs the real WorldWidget; start it under a display (tools/with-xvfb.sh).

#include "botlink/playersmodel.h"
#include "botlink/zelvarsocketserver.h"
#include "botsim/frameencoder.h"
#include "database/gpsdatabase.h"
#include "database/gpspoint.h"
#include "support/benchrun.h"
#include "support/latticeroute.h"
#include "view/mousestatemachine.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int ReportsPerSecond = 100;
constexpr quint32 BotId = 7;
constexpr int FrameMs = 16;
// The route file's lattice (as the map view benchmark's) and the bot's way
// across its middle.
constexpr int WorldSpan = 290000;
constexpr int StartX = 10000;
constexpr int WayY = WorldSpan / 2;

// Plays one bot as the bot simulator does: announces the character, then
// every 10 ms, paced by a steady clock, reports it 20 units further along x
// (an info frame and a movement frame), reports times in all. Returns the
// number of reports written whole.
int playBot(quint16 port, int reports)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    const auto sendAll = [fd](const QByteArray& frame) {
        qsizetype done = 0;
        while (done < frame.size()) {
            const ssize_t n =
                ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    int sent = 0;
    if (sendAll(FrameEncoder::infoFrame(BotId, QStringLiteral("Soak"), StartX, WayY, 0))) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= reports; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i));
            // Where the character is now, and its step for recording.
            const int x = StartX + 20 * i;
            if (!sendAll(FrameEncoder::infoFrame(BotId, QStringLiteral("Soak"), x, WayY, 0)
                         + FrameEncoder::movingFrame(BotId, x, WayY, 0)))
                break;
            ++sent;
        }
    }
    ::close(fd);
    return sent;
}

qint64 countRows(const QString& path, const char* table)
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table + ";";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Times every event the GUI thread delivers, so that a run can say which
// kinds of work made the longest stretches: the receiver's class and the
// event's type, and the time each took.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Stretch
    {
        double ms;
        QByteArray what;
    };

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0 || !m_timing) {
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        QElapsedTimer timer;
        timer.start();
        m_eventStart = m_clock.nsecsElapsed();
        QByteArray what = QByteArray(receiver->metaObject()->className());
        if (receiver->parent())
            what += QByteArray(" of ") + receiver->parent()->metaObject()->className();
        what += " event " + QByteArray::number(int(event->type()));
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = timer.nsecsElapsed() / 1e6;
        if (ms >= 8.0)
            m_stretches.push_back({ms, what});
        return result;
    }

    void startTiming()
    {
        m_stretches.clear();
        m_clock.start();
        m_timing = true;
    }
    // Milliseconds since the start of the event being delivered.
    double sinceEventStart() const { return (m_clock.nsecsElapsed() - m_eventStart) / 1e6; }
    std::vector<Stretch> stopTiming()
    {
        m_timing = false;
        return std::move(m_stretches);
    }

private:
    int m_depth = 0;
    bool m_timing = false;
    std::vector<Stretch> m_stretches;
    QElapsedTimer m_clock;
    qint64 m_eventStart = 0;
};

// The median, 99th percentile and largest of values (sorted here).
struct Spread
{
    double median = 0;
    double p99 = 0;
    double max = 0;
    int atLeastFrame = 0;
};

Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    spread.median = values[values.size() / 2];
    spread.p99 = values[std::min(values.size() - 1, size_t(double(values.size()) * 0.99))];
    spread.max = values.back();
    spread.atLeastFrame =
        int(values.end() - std::lower_bound(values.begin(), values.end(), double(FrameMs)));
    return spread;
}

struct Figures
{
    int sent = 0;
    qint64 points = 0;
    qint64 links = 0;
    int frames = 0;
    size_t ticks = 0;
    double maxLateMs = 0;
    double p99LateMs = 0;
    std::vector<TimedApplication::Stretch> stretches;
    // Per frame: from the start of its paint event until the view is about
    // to be composed, and from then until the swapped frame.
    Spread drawing;
    Spread composing;
    // Per turn of applying reports.
    int turns = 0;
    Spread applying;
};

Figures soak(WorldMap& map, WorldWidget& view, quint16 port, const QString& path, int seconds,
             bool recording, std::vector<double>* applying)
{
    Figures figures;
    const qint64 pointsBefore = countRows(path, "point");
    const qint64 linksBefore = countRows(path, "link");
    const int reports = seconds * ReportsPerSecond;

    // The character is listed from its first report; recording follows it
    // from then on, as choosing it in the account list does.
    bool chosen = false;
    const auto chooseCharacter = [&map, &chosen, recording] {
        if (chosen || map.playersModel()->rowCount() == 0)
            return;
        chosen = true;
        map.setObjectToRecord(0);
        map.setAddPointOnFollowedObject(recording);
    };
    chooseCharacter();
    const QMetaObject::Connection choose = QObject::connect(
        &map, &WorldMap::charactersChanged, &map, chooseCharacter, Qt::DirectConnection);
    auto* application = static_cast<TimedApplication*>(QCoreApplication::instance());
    int frames = 0;
    double composeAt = -1;
    std::vector<double> drawing;
    std::vector<double> composing;
    const QMetaObject::Connection composed = QObject::connect(
        &view, &QOpenGLWidget::aboutToCompose, [&] { composeAt = application->sinceEventStart(); });
    const QMetaObject::Connection painted =
        QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&] {
            ++frames;
            if (composeAt >= 0) {
                drawing.push_back(composeAt);
                composing.push_back(application->sinceEventStart() - composeAt);
            }
            composeAt = -1;
        });
    applying->clear();

    // The GUI thread's lateness: how much later than 16 ms after the last
    // one each timer tick comes.
    std::vector<double> late;
    late.reserve(size_t(seconds) * 1000 / FrameMs + 16);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, (now - lastTick) / 1e6 - FrameMs));
        lastTick = now;
    });

    std::atomic<bool> done{false};
    std::thread sender([&] {
        figures.sent = playBot(port, reports);
        done = true;
    });
    application->startTiming();
    lastTick = clock.nsecsElapsed();
    ticker.start(FrameMs);
    // Bounded: the sender's time and ten seconds more.
    while (!done && clock.elapsed() < qint64(seconds) * 1000 + 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    figures.stretches = application->stopTiming();
    QObject::disconnect(composed);
    QObject::disconnect(painted);
    figures.drawing = spreadOf(std::move(drawing));
    figures.composing = spreadOf(std::move(composing));
    figures.turns = int(applying->size());
    figures.applying = spreadOf(*applying);
    sender.join();
    // What is still buffered is read and recorded.
    const qint64 settle = clock.elapsed() + 2000;
    while (clock.elapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    map.setAddPointOnFollowedObject(false);
    QObject::disconnect(choose);

    figures.points = countRows(path, "point") - pointsBefore;
    figures.links = countRows(path, "link") - linksBefore;
    figures.frames = frames;
    figures.ticks = late.size();
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        figures.maxLateMs = late.back();
        figures.p99LateMs = late[std::min(late.size() - 1, size_t(double(late.size()) * 0.99))];
    }
    return figures;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-14s %8d %9lld %9lld %8d %8zu %10.1f %10.1f %9.2f %9.2f\n", what, f.sent,
                static_cast<long long>(f.points), static_cast<long long>(f.links), f.frames,
                f.ticks, f.p99LateMs, f.maxLateMs, f.p99LateMs / FrameMs, f.maxLateMs / FrameMs);
    // The events that took 8 ms or more, by kind: how many, and the longest.
    std::map<QByteArray, std::pair<int, double>> kinds;
    for (const TimedApplication::Stretch& stretch : f.stretches) {
        auto& kind = kinds[stretch.what];
        ++kind.first;
        kind.second = std::max(kind.second, stretch.ms);
    }
    for (const auto& kind : kinds)
        std::printf("    %6d events of %s took 8 ms or more, the longest %.1f ms\n",
                    kind.second.first, kind.first.constData(), kind.second.second);
    std::printf("    frames: drawn until composed median %.1f ms, p99 %.1f, max %.1f (%d of %d ms "
                "or more); composed and swapped median %.1f ms, p99 %.1f, max %.1f (%d)\n",
                f.drawing.median, f.drawing.p99, f.drawing.max, f.drawing.atLeastFrame, FrameMs,
                f.composing.median, f.composing.p99, f.composing.max, f.composing.atLeastFrame);
    std::printf("    reports applied in %d turns: median %.2f ms, p99 %.1f, max %.1f (%d of %d ms "
                "or more)\n",
                f.turns, f.applying.median, f.applying.p99, f.applying.max, f.applying.atLeastFrame,
                FrameMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    TimedApplication app(argc, argv);
    Q_INIT_RESOURCE(marlwick);
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    const int count = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 1000000;
    const double multiplier = argc > 3 ? QByteArray(argv[3]).toDouble() : 1.0;

    QTemporaryDir dir;
    keepSettingsIn(dir.filePath(QStringLiteral("s")));
    const QString path = dir.filePath(QStringLiteral("soak.db3"));
    writeLatticeRoute(path, count, WorldSpan);

    WorldMap map;
    map.setMapMultiplier(multiplier);
    map.setSafetyCopyFolder(dir.filePath(QStringLiteral("safety-copies")));
    WorldWidget view(&map, nullptr);
    view.resize(1600, 1000);
    view.show();
    while (!view.isValid() || !view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Recorded steps become points linked from the one before, as in the
    // editor with "add links" on.
    MouseStateMachine machine(&map);
    machine.setAddLinkOption(true);
    QObject::connect(&map, &WorldMap::pointAdded, &machine, &MouseStateMachine::addPointSimple);
    QObject::connect(&map, &WorldMap::pointReached, &machine, &MouseStateMachine::continueAtPoint);
    map.setFollowToObjectLocation(true);
    map.setDatabasePath(path);
    if (!map.database() || !map.database()->isOpen())
        return 1;
    view.grabFramebuffer();

    // Recording's look-up of an existing point near a report (used when
    // snapping is on), through the point grid, beside a walk over every
    // point as it was done before; 100 positions along the bot's way.
    const GpsDatabase& database = *map.database();
    const auto walk = [&database](const RecordingPolicy::Position& at, double within) {
        std::optional<RecordingPolicy::NearPoint> nearest;
        double best = 0;
        for (const auto& entry : database.points()) {
            const QVector3D p = entry.second->position();
            const RecordingPolicy::Position position{double(p.x()), double(p.y()), double(p.z())};
            const double distance = RecordingPolicy::distance(at, position);
            if (distance <= within && (!nearest || distance < best)) {
                best = distance;
                nearest = RecordingPolicy::NearPoint{entry.first, position};
            }
        }
        return nearest;
    };
    map.pointGrid();
    QElapsedTimer timing;
    int found = 0;
    timing.start();
    for (int i = 0; i < 100; ++i)
        found += map.nearestPoint({double(StartX + 1000 * i), double(WayY), 0.0}, 100.0) ? 1 : 0;
    const double gridUs = timing.nsecsElapsed() / 1e3 / 100;
    timing.restart();
    for (int i = 0; i < 100; ++i)
        found -= walk({double(StartX + 1000 * i), double(WayY), 0.0}, 100.0) ? 1 : 0;
    const double walkUs = timing.nsecsElapsed() / 1e3 / 100;
    std::printf("nearest point within 100 units: grid %.2f us, walk over every point %.1f us "
                "(%.0f times the grid)%s\n",
                gridUs, walkUs, walkUs / gridUs, found == 0 ? "" : ", results differ");

    // Each turn of applying reports is timed, recording (and its commit)
    // included.
    std::vector<double> applying;
    ZelvarSocketServer server;
    QObject::connect(&server, &ZelvarSocketServer::reportsReceived, &map,
                     [&map, &applying](const ZelvarReportBatch& batch) {
                         QElapsedTimer timer;
                         timer.start();
                         map.applyReports(batch);
                         applying.push_back(timer.nsecsElapsed() / 1e6);
                     });
    if (!server.startListening(0, QHostAddress::LocalHost))
        return 1;

    std::printf("%d reports per second for %d s, %d points loaded, %g world units per pixel; "
                "lateness of a %d ms GUI timer\n",
                ReportsPerSecond, seconds, count, map.view().multiplier(), FrameMs);
    std::printf("%-14s %8s %9s %9s %8s %8s %10s %10s %9s %9s\n", "run", "reports", "points+",
                "links+", "frames", "ticks", "p99 ms", "max ms", "p99 fr", "max fr");
    print("recording off", soak(map, view, server.serverPort(), path, seconds, false, &applying));
    print("recording on", soak(map, view, server.serverPort(), path, seconds, true, &applying));
    map.setDatabasePath(QString());
    return 0;
}
