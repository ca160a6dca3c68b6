#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "view/graphlayer.h"

#include <QTest>

#include <memory>
#include <random>

class tst_GraphLayer : public QObject
{
    Q_OBJECT

private slots:
    void rebuildOnThreads_data();
    void rebuildOnThreads();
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

    // Points spread over the world with a few far out; links mostly to near points, some across the
    // world (drawn in every frame), every third one-way.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> near(0.0f, 60000.0f);
    std::uniform_real_distribution<float> far(-2.0e6f, 2.0e6f);
    std::uniform_int_distribution<int> roll(0, 99);
    std::uniform_int_distribution<int> gap(1, 4);
    PointMap pointMap;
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
    LinkMap linkMap;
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

QTEST_GUILESS_MAIN(tst_GraphLayer)
#include "tst_graphlayer.moc"
