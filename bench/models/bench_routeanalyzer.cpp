// The checks dock after one edit at 1,000,000 points and 1,100,000 links:
// the time from the edit to the dock's new counts, the longest the GUI
// thread's event loop was held up meanwhile (a 5 ms timer's lateness) and
// the part of it spent copying the rows, beside the baseline of building the
// graph and running every check on the same rows at once on one thread.

#include "support/routefilewriter.h"

#include "database/gpsdatabase.h"
#include "graph/routechecks.h"
#include "graph/routegraph.h"
#include "models/routeanalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int PointCount = 1000000;
constexpr int ChordCount = 100000;
constexpr int Side = 1000;

// A grid of points 10 units apart, joined in a serpentine chain of two-way
// links (every twentieth one-way), plus random two-way chords.
void writeDatabase(const QString& path)
{
    RouteFileWriter file(path);
    for (int id = 1; id <= PointCount; ++id) {
        const int row = (id - 1) / Side;
        const int column = row % 2 ? Side - 1 - (id - 1) % Side : (id - 1) % Side;
        file.addPoint(id, column * 10.0, row * 10.0);
    }
    for (int id = 1; id < PointCount; ++id)
        file.addLink(id, id + 1, id % 20 == 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(1, PointCount);
    for (int i = 0; i < ChordCount; ++i) {
        const int a = any(random);
        const int b = any(random);
        if (a != b && std::abs(a - b) != 1)
            file.addLink(a, b, false);
    }
}

std::vector<RouteChecks::Check> allChecks()
{
    std::vector<RouteChecks::Check> checks;
    for (int i = 0; i < RouteChecks::CheckCount; ++i)
        checks.push_back(RouteChecks::Check(i));
    return checks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("route.db3"));
    writeDatabase(path);
    GpsDatabase database(path);
    RouteAnalyzer analyzer;
    QObject::connect(&database, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);
    analyzer.setChecksEnabled(true);
    analyzer.setDatabase(&database);
    while (analyzer.isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%zu points, %zu links\n", database.points().size(), database.links().size());

    // Baseline: the copy, the graph and every check, all at once.
    double baseline = 1e300;
    double copy = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::vector<RoutePointRow> points = database.pointRows();
        std::vector<RouteLinkRow> links = database.linkRows();
        copy = std::min(copy, timer.nsecsElapsed() / 1e6);
        const RouteGraph graph(std::move(points), links);
        RouteChecks(graph).run(allChecks());
        baseline = std::min(baseline, timer.nsecsElapsed() / 1e6);
    }

    std::printf("%-6s %16s %16s %18s %16s\n", "edit", "counts after", "all at once",
                "longest loop wait", "copy of rows");
    for (int run = 1; run <= 5; ++run) {
        // The timer's lateness shows how long the loop could not run.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        bool updated = false;
        const auto connection =
            QObject::connect(&analyzer, &RouteAnalyzer::findingsChanged, [&] { updated = true; });
        clock.start();
        tick.start();
        const auto added = database.addPoint(run * 7, -500 - run * 10, 0, QString());
        const double afterEdit = clock.nsecsElapsed() / 1e6;
        while (!updated)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double counts = clock.nsecsElapsed() / 1e6;
        tick.stop();
        QObject::disconnect(connection);
        std::printf("%-6d %13.0f ms %13.0f ms %15.1f ms %13.0f ms  (edit itself %.1f ms, %zu "
                    "isolated)\n",
                    run, counts, baseline, longest / 1e6, copy, afterEdit,
                    analyzer.findings().at(RouteChecks::Isolated).size());
        std::fflush(stdout);
        if (!added)
            return 1;
    }
    return 0;
}
