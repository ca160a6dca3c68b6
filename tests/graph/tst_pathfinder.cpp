/*
 * Compares two searches for the shortest path, a guided one and a plain one, on small hand-made
 * graphs with known answers and on random graphs. For the random ones a third, much simpler
 * calculation supplies the distances. Both searches must agree on the path itself as well as on
 * its length, so ties have to be broken alike. Graphs and paths use point indexes inside, while
 * the hand-made rows name points by id.
 */
#include "graph/pathfinder.h"

#include "support/graphtext.h"

#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {

// Turns indexes back into ids, so that results can be compared with the texts in the data rows.
QString pointIds(const RouteGraph& graph, const std::vector<int>& points)
{
    QStringList ids;
    for (int p : points)
        ids << QString::number(graph.pointId(p));
    return ids.join(QLatin1Char(' '));
}

// Shortest distances from one point by relaxing every arc until nothing
// changes (Bellman-Ford): no queue, no order, no heuristic.
std::vector<double> relaxedDistances(const RouteGraph& graph, int from)
{
    // Infinity marks a point not reached so far. Adding a length to it gives infinity again, which
    // is not smaller, so such points pass nothing on.
    std::vector<double> distance(size_t(graph.pointCount()),
                                 std::numeric_limits<double>::infinity());
    distance[size_t(from)] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int p = 0; p < graph.pointCount(); ++p) {
            for (const RouteGraph::Arc& arc : graph.outArcs(p)) {
                // Distances are updated in place, so an improvement can travel over several arcs
                // within one pass. The loop ends after the first pass without a change.
                const double through = distance[size_t(p)] + graph.linkLength(arc.link);
                if (through < distance[size_t(arc.point)]) {
                    distance[size_t(arc.point)] = through;
                    changed = true;
                }
            }
        }
    }
    return distance;
}

} // namespace

class TestPathFinder : public QObject
{
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void againstDijkstra_data();
    void againstDijkstra();
};

// Points are written as id:x,y,z and links as id:start>end when one-way or id:start-end when
// two-way. A row without a path expects length 0 and lists the reachable points instead. In the
// last row the climb brings the way over 3 to about 233.2, against about 201 over 2.
void TestPathFinder::paths_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("links");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // Point ids along the path, or the points reachable from the start when
    // there is none.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("length");

    // From 1 to 2 it is 100 straight on; each side at 3 is sqrt(50 * 50 + 120 * 120) = 130, so the
    // detour is 260.
    const QString triangle = QStringLiteral("1:0,0,0 2:100,0,0 3:50,120,0");
    QTest::newRow("one-way shortcut in its direction")
        << triangle << "10:1>2 11:1-3 12:3-2" << qint64(1) << qint64(2) << "1 2" << true << 100.0;
    QTest::newRow("against a one-way shortcut: the two-way detour")
        << triangle << "10:1>2 11:1-3 12:3-2" << qint64(2) << qint64(1) << "2 3 1" << true << 260.0;
    // The only link at point 4 leads into it, so the search cannot leave its start.
    QTest::newRow("start at the end of a one-way link")
        << triangle + QStringLiteral(" 4:200,0,0") << "10:2>4 11:1-3 12:3-2 13:1>2" << qint64(4)
        << qint64(1) << "4" << false << 0.0;
    // Link 12 leads out of 5 and not into it, and point 3 has no links, which leaves 1, 2 and 4.
    QTest::newRow("unreachable end: the reachable part")
        << triangle + QStringLiteral(" 4:200,0,0 5:300,0,0") << "10:1-2 11:2>4 12:5>1" << qint64(1)
        << qint64(5) << "1 2 4" << false << 0.0;
    QTest::newRow("start is the end")
        << triangle << "10:1-2" << qint64(2) << qint64(2) << "2" << true << 0.0;
    // Two ways of 200, through 7 or through 3: each point is entered from the
    // neighbour with the smaller index (the smaller id), in both searches.
    QTest::newRow("equal lengths: the smaller neighbour")
        << "1:0,0,0 7:100,0,0 3:0,100,0 4:100,100,0"
        << "10:1-7 11:7-4 12:1-3 13:3-4" << qint64(1) << qint64(4) << "1 3 4" << true << 200.0;
    QTest::newRow("equal lengths, reversed")
        << "1:0,0,0 7:100,0,0 3:0,100,0 4:100,100,0"
        << "10:1-7 11:7-4 12:1-3 13:3-4" << qint64(4) << qint64(1) << "4 3 1" << true << 200.0;
    // In the plane the way over 3 is shorter (200 against 201); its climb
    // makes it longer in 3D.
    QTest::newRow("height decides") << "1:0,0,0 2:100,10,0 3:100,0,60 4:200,0,0"
                                    << "10:1-2 11:2-4 12:1-3 13:3-4" << qint64(1) << qint64(4)
                                    << "1 2 4" << true << 2 * std::sqrt(100.0 * 100 + 10 * 10);
}

void TestPathFinder::paths()
{
    QFETCH(QString, points);
    QFETCH(QString, links);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(double, length);
    const RouteGraph graph = GraphText::graph(points, links);
    const PathFinder finder(graph);
    // Both searches run first, then each result goes through the same checks.
    for (const RoutePath& result :
         {finder.findPath(graph.pointIndex(from), graph.pointIndex(to)),
          finder.dijkstra(graph.pointIndex(from), graph.pointIndex(to))}) {
        QCOMPARE(result.found, found);
        QCOMPARE(pointIds(graph, found ? result.points : result.reachable), path);
        QCOMPARE(result.length, length);
        // A path has one more point than it has links, even when start and end are the same: one
        // point, no link. Checking this first keeps the index i + 1 below within range.
        QCOMPARE(result.links.size() + (found ? 1 : 0), result.points.size());
        for (size_t i = 0; i < result.links.size(); ++i) {
            const RouteGraph::Link& link = graph.link(result.links[i]);
            const int a = result.points[i];
            const int b = result.points[i + 1];
            // A link may be walked from start to end, or backwards only if it is not one-way.
            QVERIFY((link.start == a && link.end == b)
                    || (!link.oneWay && link.start == b && link.end == a));
        }
    }
}

void TestPathFinder::againstDijkstra_data()
{
    QTest::addColumn<quint32>("seed");
    // The seed is also the name of the row, so a failing row tells which graph to build again.
    for (quint32 seed : {1u, 5u, 8u, 13u, 21u, 314u, 2718u, 99991u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Random graphs on a small grid, so many paths tie: A*, the plain search and
// relaxation agree on every distance, and A* and the plain search on the
// very path.
void TestPathFinder::againstDijkstra()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const int n = 150;
    std::vector<RoutePointRow> points;
    for (int i = 0; i < n; ++i) {
        // There are 12 * 12 * 3 = 432 places for 150 points. Values in braces are evaluated from
        // left to right, so the draws come in a fixed order and a seed gives the same points with
        // each compiler.
        points.push_back({i + 1, 10.0 * random.bounded(12), 10.0 * random.bounded(12),
                          10.0 * random.bounded(3)});
    }
    std::vector<RouteLinkRow> links;
    for (int l = 0; l < 2 * n; ++l) {
        // Drawn in separate statements to keep the order fixed. Both ends may be the same point
        // and a pair may occur twice; about a third of the links are one-way.
        const int a = int(random.bounded(n));
        const int b = int(random.bounded(n));
        links.push_back({l + 1, a + 1, b + 1, random.bounded(3) == 0});
    }
    const RouteGraph graph(points, links);
    // One finder serves all 20 trials, so anything left over from one search would show in the
    // next.
    const PathFinder finder(graph);
    for (int trial = 0; trial < 20; ++trial) {
        const int from = int(random.bounded(n));
        const int to = int(random.bounded(n));
        const RoutePath guided = finder.findPath(from, to);
        const RoutePath plain = finder.dijkstra(from, to);
        // Stays infinite if there is no way from one to the other, which is what the check on
        // found uses.
        const double expected = relaxedDistances(graph, from)[size_t(to)];
        QCOMPARE(guided.found, std::isfinite(expected));
        QCOMPARE(plain.found, guided.found);
        QCOMPARE(guided.points, plain.points);
        QCOMPARE(guided.reachable, plain.reachable);
        if (guided.found) {
            // The lengths may be summed in a different order and differ in the last bits, so
            // equality is approximate. If both points are the same, both values are 0 and the
            // comparison still holds.
            QVERIFY(qFuzzyCompare(guided.length, expected));
            // Added up from the links themselves, so a correct length reported with the wrong
            // links is noticed.
            double sum = 0;
            for (int link : guided.links)
                sum += graph.linkLength(link);
            QVERIFY(qFuzzyCompare(sum, expected));
        }
    }
}

QTEST_APPLESS_MAIN(TestPathFinder)
#include "tst_pathfinder.moc"
