#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "view/graphlayer.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

namespace {

// Points spread over the world with a few far out; links mostly to near
// points, some across the world (drawn in every frame), every third one-way.
struct RandomGraph
{
    RandomGraph(unsigned seed, int points, bool consecutiveIds)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> near(0.0f, 60000.0f);
        std::uniform_real_distribution<float> far(-2.0e6f, 2.0e6f);
        std::uniform_int_distribution<int> roll(0, 99);
        std::uniform_int_distribution<int> gap(1, 4);
        std::vector<GpsPoint*> byIndex;
        qint64 id = 0;
        for (int i = 0; i < points; ++i) {
            id += consecutiveIds ? 1 : gap(random);
            auto point = std::make_shared<GpsPoint>();
            point->setId(id);
            const bool outlier = roll(random) == 0;
            point->setPosition(QVector3D(outlier ? far(random) : near(random),
                                         outlier ? far(random) : near(random), 0.0f));
            byIndex.push_back(point.get());
            pointMap.emplace(id, std::move(point));
        }
        std::uniform_int_distribution<int> anyPoint(0, points - 1);
        for (qint64 linkId = 1; linkId <= qint64(points) * 11 / 10; ++linkId) {
            const int from = anyPoint(random);
            const int to = roll(random) < 95 ? std::min(points - 1, from + 1 + roll(random) % 3)
                                             : anyPoint(random);
            auto link =
                std::make_shared<GpsLink>(byIndex[std::size_t(from)], byIndex[std::size_t(to)]);
            link->setId(linkId);
            link->setOneWay(linkId % 3 == 0);
            linkMap.emplace(linkId, std::move(link));
        }
    }

    PointMap pointMap;
    LinkMap linkMap;
};

// The vertices of the slots in use, in slot order: what a frame may draw.
std::vector<std::vector<float>> shownSlots(const GraphLayer::VertexData& data, int floatsPerSlot)
{
    std::vector<std::vector<float>> shown;
    for (std::size_t at = 0; at + std::size_t(floatsPerSlot) <= data.size();
         at += std::size_t(floatsPerSlot)) {
        // Spare and freed slots lie beyond the far plane.
        if (data[at + 2] == 0.0f)
            shown.emplace_back(data.begin() + std::ptrdiff_t(at),
                               data.begin() + std::ptrdiff_t(at) + floatsPerSlot);
    }
    return shown;
}

} // namespace

class tst_GraphLayer : public QObject
{
    Q_OBJECT

private slots:
    void rebuildOnThreads_data();
    void rebuildOnThreads();
    void layoutAroundTheViewFirst_data();
    void layoutAroundTheViewFirst();
    void thinnedCopy_data();
    void thinnedCopy();
};

void tst_GraphLayer::rebuildOnThreads_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("consecutiveIds");
    QTest::addColumn<int>("threads");

    // Enough points for every thread to get a share of its own; ids in
    // sequence, and ids with gaps (after deletions), which the split has
    // to count.
    QTest::newRow("seed 1, ids in sequence, 2 threads") << 1u << 70000 << true << 2;
    QTest::newRow("seed 2, ids with gaps, 4 threads") << 2u << 140000 << false << 4;
    QTest::newRow("seed 3, ids in sequence, 4 threads") << 3u << 140000 << true << 4;
}

void tst_GraphLayer::rebuildOnThreads()
{
    QFETCH(unsigned, seed);
    QFETCH(int, points);
    QFETCH(bool, consecutiveIds);
    QFETCH(int, threads);

    const RandomGraph graph(seed, points, consecutiveIds);
    const PointMap& pointMap = graph.pointMap;
    const LinkMap& linkMap = graph.linkMap;

    GraphLayer one;
    one.setThreadCount(1);
    one.rebuild(pointMap, linkMap);
    GraphLayer split;
    split.setThreadCount(threads);
    split.rebuild(pointMap, linkMap);

    QCOMPARE(split.pointCount(), points);
    QCOMPARE(split.linkCount(), int(linkMap.size()));
    QVERIFY(!one.pointSlotData().empty());
    QVERIFY(split.pointSlotData() == one.pointSlotData());
    QVERIFY(split.linkSlotData() == one.linkSlotData());

    // A second rebuild of the same layer comes out the same again.
    split.rebuild(pointMap, linkMap);
    QVERIFY(split.pointSlotData() == one.pointSlotData());
    QVERIFY(split.linkSlotData() == one.linkSlotData());
}

void tst_GraphLayer::layoutAroundTheViewFirst_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("consecutiveIds");
    QTest::addColumn<QRect>("viewport");

    QTest::newRow("inside the graph, ids in sequence")
        << 4u << true << QRect(20000, 30000, 1600, 1000);
    QTest::newRow("at the graph's edge, ids with gaps")
        << 5u << false << QRect(-800, 59000, 1600, 1000);
    QTest::newRow("beyond the graph") << 6u << true << QRect(-900000, 0, 1600, 1000);
}

void tst_GraphLayer::layoutAroundTheViewFirst()
{
    QFETCH(unsigned, seed);
    QFETCH(bool, consecutiveIds);
    QFETCH(QRect, viewport);

    const RandomGraph graph(seed, 70000, consecutiveIds);
    GraphLayer whole;
    whole.rebuild(graph.pointMap, graph.linkMap);

    GraphLayer first;
    first.setLayoutHeld(true);
    first.rebuildFor(graph.pointMap, graph.linkMap, viewport);
    QVERIFY(first.isLayoutPending());
    QCOMPARE(first.pointCount(), whole.pointCount());
    QCOMPARE(first.linkCount(), whole.linkCount());

    // Held there, the layer holds the points within one view's size around
    // the view and the links whose box meets that area, in the order the
    // whole layout gives them.
    const QRect area = viewport.adjusted(-viewport.width(), -viewport.height(), viewport.width(),
                                         viewport.height());
    const auto inArea = [&](float x, float y) {
        return x >= area.left() && x <= area.right() && y >= area.top() && y <= area.bottom();
    };
    std::vector<std::vector<float>> expectedPoints;
    for (const std::vector<float>& vertex :
         shownSlots(whole.pointSlotData(), GraphLayer::PointStride)) {
        if (inArea(vertex[0], vertex[1]))
            expectedPoints.push_back(vertex);
    }
    std::vector<std::vector<float>> expectedLinks;
    const int stride = GraphLayer::LineStride;
    for (const std::vector<float>& link : shownSlots(whole.linkSlotData(), 2 * stride)) {
        const float left = std::min(link[0], link[std::size_t(stride)]);
        const float right = std::max(link[0], link[std::size_t(stride)]);
        const float top = std::min(link[1], link[std::size_t(stride) + 1]);
        const float bottom = std::max(link[1], link[std::size_t(stride) + 1]);
        if (right >= area.left() && left <= area.right() && bottom >= area.top()
            && top <= area.bottom())
            expectedLinks.push_back(link);
    }
    QVERIFY(first.pointSlotData().size() < whole.pointSlotData().size() / 4);
    QVERIFY(shownSlots(first.pointSlotData(), GraphLayer::PointStride) == expectedPoints);
    QVERIFY(shownSlots(first.linkSlotData(), 2 * stride) == expectedLinks);

    // The view covered by that area draws the same; one beyond it does not.
    const QSize size(viewport.size());
    QVERIFY(first.covers(viewport, 1.0, size));
    QVERIFY(!first.covers(viewport.translated(viewport.width() + 1, 0), 1.0, size));

    // Released, the layout made on the thread is the whole one.
    first.finishLayout();
    QVERIFY(!first.isLayoutPending());
    QVERIFY(first.pointSlotData() == whole.pointSlotData());
    QVERIFY(first.linkSlotData() == whole.linkSlotData());
    QCOMPARE(first.pointCount(), whole.pointCount());
}

void tst_GraphLayer::thinnedCopy_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<double>("multiplier");

    // A view over the whole crowd, one of smaller squares (with a larger
    // box of marks), and one out among the far points, most of whose links
    // reach far beyond the box.
    QTest::newRow("whole crowd") << 4u << QPoint(30000, 30000) << 20.0;
    QTest::newRow("smaller squares") << 5u << QPoint(30000, 30000) << 12.0;
    QTest::newRow("far points") << 6u << QPoint(1500000, -1500000) << 300.0;
}

void tst_GraphLayer::thinnedCopy()
{
    QFETCH(unsigned, seed);
    QFETCH(QPoint, centre);
    QFETCH(double, multiplier);
    const RandomGraph graph(seed, 140000, true);
    const PointMap& pointMap = graph.pointMap;
    const LinkMap& linkMap = graph.linkMap;
    GraphLayer layer;
    layer.rebuild(pointMap, linkMap);

    const QSize size(int(1600 * multiplier), int(1000 * multiplier));
    const QRect viewport(centre - QPoint(size.width() / 2, size.height() / 2), size);
    const GraphLayer::ThinnedCopy copy = layer.thinnedCopy(viewport, multiplier);
    QVERIFY(!copy.dots.empty());
    QVERIFY(!copy.lines.empty());

    // One dot for each square of the area that holds a point.
    const auto squareOf = [&](float coordinate) {
        return int(std::floor(double(coordinate) + 0.5)) >> int(std::log2(copy.squareSize));
    };
    const auto inArea = [&](const QVector3D& p) {
        return p.x() >= float(copy.area.left()) && p.x() <= float(copy.area.right())
               && p.y() >= float(copy.area.top()) && p.y() <= float(copy.area.bottom());
    };
    std::set<std::pair<int, int>> occupied;
    for (const auto& entry : pointMap) {
        const QVector3D p = entry.second->position();
        if (inArea(p))
            occupied.insert({squareOf(p.x()), squareOf(p.y())});
    }
    std::set<std::pair<int, int>> dotted;
    for (std::size_t at = 0; at < copy.dots.size(); at += GraphLayer::PointStride)
        dotted.insert({squareOf(copy.dots[at]), squareOf(copy.dots[at + 1])});
    QCOMPARE(copy.dots.size() / GraphLayer::PointStride, occupied.size());
    QVERIFY(dotted == occupied);
    // No line within one square, and none for a pair of squares twice.
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> joined;
    for (std::size_t at = 0; at < copy.lines.size(); at += 2 * GraphLayer::LineStride) {
        const std::pair<int, int> a{squareOf(copy.lines[at]), squareOf(copy.lines[at + 1])};
        const std::pair<int, int> b{squareOf(copy.lines[at + GraphLayer::LineStride]),
                                    squareOf(copy.lines[at + GraphLayer::LineStride + 1])};
        QVERIFY(a != b);
        QVERIFY(joined.insert({std::min(a, b), std::max(a, b)}).second);
    }
    // And a line for every pair of squares that a link with both ends in
    // the area joins.
    for (const auto& entry : linkMap) {
        const QVector3D from = entry.second->start()->position();
        const QVector3D to = entry.second->end()->position();
        if (!inArea(from) || !inArea(to))
            continue;
        const std::pair<int, int> a{squareOf(from.x()), squareOf(from.y())};
        const std::pair<int, int> b{squareOf(to.x()), squareOf(to.y())};
        if (a != b)
            QVERIFY(joined.count({std::min(a, b), std::max(a, b)}) == 1);
    }
}

QTEST_GUILESS_MAIN(tst_GraphLayer)
#include "tst_graphlayer.moc"
