/*
 * Tests how a graph is built from point and link rows: the arcs at each point, the lookups from id
 * to index, the lengths and the handling of repeated or orphan rows. Graphs are written as short
 * texts and turned back into text by adjacency(), so one comparison covers the order of points,
 * the order of arcs and the link each arc belongs to. Indexes are positions within the graph and
 * ids come from the rows; the tests keep the two apart by using unsorted and very large ids.
 */
#include "graph/routegraph.h"

#include "support/graphtext.h"

#include <QtTest>

namespace {

// "id>id,id ..." per point: the ids of the points its arcs lead to (out) or
// come from (in), with the link id of each arc.
QString adjacency(const RouteGraph& graph, bool out)
{
    QStringList points;
    for (int p = 0; p < graph.pointCount(); ++p) {
        QStringList arcs;
        // Nothing is sorted here, so the text shows the order in which the graph itself holds the
        // arcs. An arc carries indexes, which are translated to ids below.
        for (const RouteGraph::Arc& arc : out ? graph.outArcs(p) : graph.inArcs(p)) {
            arcs << QStringLiteral("%1/%2")
                        .arg(graph.pointId(arc.point))
                        .arg(graph.link(arc.link).id);
        }
        points << QStringLiteral("%1:%2").arg(graph.pointId(p)).arg(arcs.join(QLatin1Char(',')));
    }
    return points.join(QLatin1Char(' '));
}

} // namespace

class TestRouteGraph : public QObject
{
    Q_OBJECT

private slots:
    void adjacency_data();
    void adjacency();
    void lookups();
    void repeatedPointIds();
};

void TestRouteGraph::adjacency_data()
{
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("in");
    QTest::addColumn<int>("linkCount");

    QTest::newRow("no links") << ""
                              << "1: 2: 3:"
                              << "1: 2: 3:" << 0;
    QTest::newRow("two-way") << "5:1-2"
                             << "1:2/5 2:1/5 3:"
                             << "1:2/5 2:1/5 3:" << 1;
    QTest::newRow("one-way") << "5:1>2"
                             << "1:2/5 2: 3:"
                             << "1: 2:1/5 3:" << 1;
    // A self link gives one arc out and one arc in at its point, even when it is two-way, rather
    // than being listed twice.
    QTest::newRow("self links") << "5:1-1 6:2>2"
                                << "1:1/5 2:2/6 3:"
                                << "1:1/5 2:2/6 3:" << 2;
    // Each point's arcs in ascending link id, whatever the row order.
    QTest::newRow("row order") << "9:1>3 4:1-2 7:3>1"
                               << "1:2/4,3/9 2:1/4 3:1/9"
                               << "1:2/4,3/9 2:1/4 3:1/9" << 2;
    // The second row is merged into the first, so both arcs carry link id 5 and the graph counts
    // one link.
    QTest::newRow("opposite one-way rows run both ways") << "5:1>2 6:2>1"
                                                         << "1:2/5 2:1/5 3:"
                                                         << "1:2/5 2:1/5 3:" << 1;
    QTest::newRow("a two-way repeat widens a one-way row") << "5:1>2 6:1-2"
                                                           << "1:2/5 2:1/5 3:"
                                                           << "1:2/5 2:1/5 3:" << 1;
    QTest::newRow("repeats in one direction stay one-way") << "5:1>2 6:1>2"
                                                           << "1:2/5 2: 3:"
                                                           << "1: 2:1/5 3:" << 1;
    QTest::newRow("rows to missing points") << "5:1-4 6:4>9 7:2-3"
                                            << "1: 2:3/7 3:2/7"
                                            << "1: 2:3/7 3:2/7" << 1;
}

void TestRouteGraph::adjacency()
{
    QFETCH(QString, links);
    QFETCH(QString, out);
    QFETCH(QString, in);
    QFETCH(int, linkCount);
    // The points are given as 3, 1, 2, while the expected texts begin with 1: the graph orders
    // them by id.
    const RouteGraph graph = GraphText::graph(QStringLiteral("3:0,0,0 1:10,0,0 2:10,20,20"), links);
    QCOMPARE(graph.pointCount(), 3);
    QCOMPARE(graph.linkCount(), linkCount);
    // Inside the class the plain name means the test slot, so the helper needs the leading colons.
    QCOMPARE(::adjacency(graph, true), out);
    QCOMPARE(::adjacency(graph, false), in);
}

void TestRouteGraph::lookups()
{
    const RouteGraph graph =
        GraphText::graph(QStringLiteral("9000000000:0,0,0 -3:3,4,0 0:3,4,12"),
                         QStringLiteral("8000000000:-3-9000000000 2:0>-3 3:-3-0"));
    // Indexes follow ascending ids, so -3 comes first although its row was second. An unknown id
    // gives -1.
    QCOMPARE(graph.pointIndex(-3), 0);
    QCOMPARE(graph.pointIndex(0), 1);
    QCOMPARE(graph.pointIndex(9000000000), 2);
    QCOMPARE(graph.pointIndex(1), -1);
    // This id has the same low 32 bits as 9000000000. A lookup that cut ids to 32 bits would find
    // index 2 here.
    QCOMPARE(graph.pointIndex(9000000000 + (qint64(1) << 32)), -1);
    QCOMPARE(graph.linkIndex(2), 0);
    QCOMPARE(graph.linkIndex(8000000000), 1);
    // Row 3 joins the same pair as link 2, so it has no index of its own and appears among the
    // file rows below.
    QCOMPARE(graph.linkIndex(3), -1);
    // From 3,4,0 to the origin is 5, and from 3,4,0 to 3,4,12 is 12, so z counts in a length.
    QCOMPARE(graph.linkLength(graph.linkIndex(8000000000)), 5.0);
    QCOMPARE(graph.linkLength(graph.linkIndex(2)), 12.0);
    QCOMPARE(int(graph.fileRows().size()), 1);
    const RouteGraph::FileRow& row = graph.fileRows().front();
    QCOMPARE(row.reason, RouteGraph::FileRow::DuplicateLink);
    QCOMPARE(row.row.id, qint64(3));
    QCOMPARE(row.keptLinkId, qint64(2));
}

// A point table cannot hold one id twice, but the rows may come from
// anywhere: the last row stands, as in the editor.
void TestRouteGraph::repeatedPointIds()
{
    const RouteGraph graph =
        GraphText::graph(QStringLiteral("4:1,1,1 2:0,0,0 4:7,8,9"), QStringLiteral("1:2-4"));
    QCOMPARE(graph.pointCount(), 2);
    // The second row for point 4 replaces the first entirely: the coordinates are 7,8,9 and
    // nothing of 1,1,1 is left.
    const RoutePointRow& p = graph.point(graph.pointIndex(4));
    QCOMPARE(p.x, 7.0);
    QCOMPARE(p.z, 9.0);
    QCOMPARE(graph.linkCount(), 1);
}

QTEST_APPLESS_MAIN(TestRouteGraph)
#include "tst_routegraph.moc"
