#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "view/graphlayer.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <random>
#include <set>

namespace {

// Points spread over the world with a few far out; links mostly to near
// points, some across the world (drawn in every frame), every third one-way.
void randomGraph(unsigned seed, int points, bool consecutiveIds, PointMap* pointMapOut,
                 LinkMap* linkMapOut)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> near(0.0f, 60000.0f);
    std::uniform_real_distribution<float> far(-2.0e6f, 2.0e6f);
    std::uniform_int_distribution<int> roll(0, 99);
    std::uniform_int_distribution<int> gap(1, 4);
    PointMap& pointMap = *pointMapOut;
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
    LinkMap& linkMap = *linkMapOut;
    std::uniform_int_distribution<int> anyPoint(0, points - 1);
    for (qint64 linkId = 1; linkId <= qint64(points) * 11 / 10; ++linkId) {
        const int from = anyPoint(random);
        const int to = roll(random) < 95 ? std::min(points - 1, from + 1 + roll(random) % 3)
                                         : anyPoint(random);
        auto link = std::make_shared<GpsLink>(byIndex[std::size_t(from)], byIndex[std::size_t(to)]);
        link->setId(linkId);
        link->setOneWay(linkId % 3 == 0);
        linkMap.emplace(linkId, std::move(link));
    }
}

} // namespace

class tst_GraphLayer : public QObject
{
    Q_OBJECT

private slots:
    void rebuildOnThreads_data();
    void rebuildOnThreads();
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

    PointMap pointMap;
    LinkMap linkMap;
    randomGraph(seed, points, consecutiveIds, &pointMap, &linkMap);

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
    PointMap pointMap;
    LinkMap linkMap;
    randomGraph(seed, 140000, true, &pointMap, &linkMap);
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
