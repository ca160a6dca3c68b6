// Route checks and the path probe on a graph of a million points, each
// beside its baseline measured in the same run:
// - all checks against a breadth-first traversal of the whole graph over the
//   same adjacency arrays, and the peak memory the checks add;
// - an A* probe between two points about 100,000 units apart against a plain
//   Dijkstra search over the same arrays.
//
// The graph is a road grid of 1000 x 1000 points 150 units apart (ids row by
// row, as recorded routes number their points along the way), each row a
// chain of links, one link in fifty one-way, plus 100,000 links between rows,
// a few duplicate points and repeated link rows.
//
// Usage: bench_routegraph [points per side]

#include "graph/pathfinder.h"
#include "graph/routechecks.h"

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident and peak resident memory of the process in MB.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

// Lets the peak resident figure start again from the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Visits every point once, following link directions, restarting from each
// point not yet seen: the plain traversal the checks are measured against.
int breadthFirst(const RouteGraph& graph)
{
    const int n = graph.pointCount();
    std::vector<char> seen(size_t(n), 0);
    std::vector<int> queue(static_cast<size_t>(n));
    int visited = 0;
    for (int root = 0; root < n; ++root) {
        if (seen[size_t(root)])
            continue;
        size_t head = 0;
        size_t tail = 0;
        queue[tail++] = root;
        seen[size_t(root)] = 1;
        while (head < tail) {
            const int p = queue[head++];
            ++visited;
            for (const RouteGraph::Arc& arc : graph.outArcs(p)) {
                if (!seen[size_t(arc.point)]) {
                    seen[size_t(arc.point)] = 1;
                    queue[tail++] = arc.point;
                }
            }
        }
    }
    return visited;
}

template <typename Work>
double bestOf(int runs, Work work)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        work();
        best = std::min(best, msSince(start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    constexpr double Spacing = 150;
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> jitter(-20, 20);
    std::vector<RoutePointRow> points;
    points.reserve(size_t(side) * size_t(side));
    const auto idAt = [side](int row, int column) { return qint64(row) * side + column + 1; };
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            points.push_back({idAt(row, column), column * Spacing + jitter(random),
                              row * Spacing + jitter(random), double(jitter(random))});
        }
    }
    // One point in a thousand doubles its neighbour.
    for (size_t i = 0; i + 1 < points.size(); i += 1000) {
        points[i + 1].x = points[i].x;
        points[i + 1].y = points[i].y;
        points[i + 1].z = points[i].z;
    }
    std::vector<RouteLinkRow> links;
    links.reserve(size_t(side) * size_t(side) * 11 / 10);
    qint64 linkId = 1;
    std::uniform_int_distribution<int> one(0, 49);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column + 1 < side; ++column)
            links.push_back({linkId++, idAt(row, column), idAt(row, column + 1), one(random) == 0});
    }
    std::uniform_int_distribution<int> anyRow(0, side - 2);
    std::uniform_int_distribution<int> anyColumn(0, side - 1);
    const int crossLinks = side * side / 10;
    for (int i = 0; i < crossLinks; ++i) {
        const int row = anyRow(random);
        const int column = anyColumn(random);
        links.push_back({linkId++, idAt(row, column), idAt(row + 1, column), false});
    }
    for (int i = 0; i < side; ++i) {
        RouteLinkRow repeated = links[size_t(i) * 997 % links.size()];
        repeated.id = linkId++;
        links.push_back(repeated);
    }

    const double rowsMb = statusMb("VmRSS:");
    resetPeak();
    const double beforeMb = statusMb("VmRSS:");
    auto start = Clock::now();
    const RouteGraph graph(std::move(points), links);
    const double buildMs = msSince(start);
    const double graphMb = statusMb("VmRSS:") - beforeMb;
    std::printf("graph: %d points, %d links, %zu file rows; built in %.0f ms, %.0f MB resident "
                "(rows in memory before: %.0f MB)\n",
                graph.pointCount(), graph.linkCount(), graph.fileRows().size(), buildMs, graphMb,
                rowsMb);

    int visited = 0;
    const double bfsMs = bestOf(5, [&]() { visited = breadthFirst(graph); });
    std::printf("baseline: breadth-first traversal of %d points: %.1f ms\n", visited, bfsMs);

    std::vector<RouteChecks::Check> all;
    for (int c = 0; c < RouteChecks::CheckCount; ++c)
        all.push_back(RouteChecks::Check(c));
    resetPeak();
    const double checkBaseMb = statusMb("VmRSS:");
    size_t findings[RouteChecks::CheckCount] = {};
    double perCheck[RouteChecks::CheckCount] = {};
    const double oneByOneMs = bestOf(3, [&]() {
        RouteChecks checks(graph);
        for (RouteChecks::Check check : all) {
            const auto begin = Clock::now();
            findings[check] = checks.run(check).size();
            perCheck[check] = msSince(begin);
        }
    });
    const double oneByOneMb = statusMb("VmHWM:") - checkBaseMb;
    for (RouteChecks::Check check : all) {
        std::printf("  %-12s %8zu findings %7.1f ms\n", qPrintable(RouteChecks::name(check)),
                    findings[check], perCheck[check]);
    }
    resetPeak();
    const double togetherMs = bestOf(3, [&]() {
        RouteChecks checks(graph);
        checks.run(all);
    });
    const double togetherMb = statusMb("VmHWM:") - checkBaseMb;
    std::printf("all checks one by one: %.1f ms = %.2f x the traversal, peak memory added %.0f "
                "MB\n",
                oneByOneMs, oneByOneMs / bfsMs, oneByOneMb);
    std::printf("all checks side by side: %.1f ms = %.2f x the traversal (goal 3), peak memory "
                "added %.0f MB; graph and checks %.0f MB (goal 350)\n",
                togetherMs, togetherMs / bfsMs, togetherMb, graphMb + togetherMb);

    const PathFinder finder(graph);
    const int from = graph.pointIndex(idAt(side / 2, side / 10));
    const int to = graph.pointIndex(idAt(side / 2 + side / 20, side / 10 + side * 2 / 3));
    RoutePath guided;
    RoutePath plain;
    const double dijkstraMs = bestOf(5, [&]() { plain = finder.dijkstra(from, to); });
    const double astarMs = bestOf(5, [&]() { guided = finder.findPath(from, to); });
    std::printf("probe: ends %.0f units apart, path of %zu links, %.0f units long (Dijkstra: "
                "%.0f units)\n",
                graph.distance(from, to), guided.links.size(), guided.length, plain.length);
    std::printf("baseline: Dijkstra %.1f ms; A* %.1f ms = %.2f x (goal 2, and under 200 ms)\n",
                dijkstraMs, astarMs, astarMs / dijkstraMs);
    return guided.found && plain.found && guided.points == plain.points ? 0 : 1;
}
