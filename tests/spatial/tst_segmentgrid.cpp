/*
 * Fills a SegmentGrid and a plain map with the same random segments and requires that each one a
 * full walk over the map finds also turns up in the grid's answer. The grid may return more than
 * that, so the comparison catches missing segments, not surplus ones. It runs once after filling
 * and once more after a mix of replacements and removals applied to both sides. A separate case
 * fixes the limits of the length classes that the grid sorts segments into.
 */
#include "spatial/segmentgrid.h"

#include <QLineF>
#include <QTest>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using Grid = SegmentGrid<int>;

struct Ends
{
    float x1, y1, x2, y2;
};

double lengthOf(const Ends& s)
{
    return Grid::lengthOf(s.x1, s.y1, s.x2, s.y2);
}

QPointF middleOf(const Ends& s)
{
    // The sum is done in double. Near 8.0e6 a float moves in steps of 0.5, so a middle at a
    // quarter would be lost in float.
    return QPointF((double(s.x1) + s.x2) / 2, (double(s.y1) + s.y2) / 2);
}

// Whether the segment has a point inside rect: an end inside, or a crossing
// of one of its sides.
bool crosses(const Ends& s, const QRectF& rect)
{
    const QPointF a(s.x1, s.y1);
    const QPointF b(s.x2, s.y2);
    // Needed besides the side test: a segment wholly inside touches no side, and one of zero
    // length has no direction to intersect with.
    if (rect.contains(a) || rect.contains(b))
        return true;
    const QLineF segment(a, b);
    const QLineF sides[4] = {
        QLineF(rect.topLeft(), rect.topRight()), QLineF(rect.topRight(), rect.bottomRight()),
        QLineF(rect.bottomRight(), rect.bottomLeft()), QLineF(rect.bottomLeft(), rect.topLeft())};
    return std::any_of(std::begin(sides), std::end(sides), [&](const QLineF& side) {
        // Bounded means that the meeting point lies on both segments, not merely on the lines that
        // extend them.
        return segment.intersects(side, nullptr) == QLineF::BoundedIntersection;
    });
}

} // namespace

// The segment grid against a walk over every segment, on random segments of
// every length from none to across the world.
class tst_SegmentGrid : public QObject
{
    Q_OBJECT

private slots:
    void lengthClasses();
    void matchesAScan_data();
    void matchesAScan();
};

void tst_SegmentGrid::lengthClasses()
{
    // Class 0 holds lengths below 1. After that class k runs from 2^(k-1) up to but not including
    // 2^k, so 1023.9 is in class 10 and 1024 in class 11.
    QCOMPARE(Grid::lengthClass(0.0), 0);
    QCOMPARE(Grid::lengthClass(0.99), 0);
    QCOMPARE(Grid::lengthClass(1.0), 1);
    QCOMPARE(Grid::lengthClass(1.99), 1);
    QCOMPARE(Grid::lengthClass(2.0), 2);
    QCOMPARE(Grid::lengthClass(1023.9), 10);
    QCOMPARE(Grid::lengthClass(1024.0), 11);
    // Longer lengths all share the last class, which keeps the class usable as an array index.
    QCOMPARE(Grid::lengthClass(1e12), Grid::LengthClasses - 1);
}

void tst_SegmentGrid::matchesAScan_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("sized");
    QTest::newRow("seed 1, cells sized for the segments") << 1u << true;
    QTest::newRow("seed 2, cells sized for the segments") << 2u << true;
    QTest::newRow("seed 3, default cells") << 3u << false;
}

// Every segment the walk finds is among the grid's candidates, for rects
// from a few units to the whole world and lengths from none up; after
// moves that change segments' classes and after removals as well.
void tst_SegmentGrid::matchesAScan()
{
    QFETCH(unsigned, seed);
    QFETCH(bool, sized);
    // The fixed seed repeats the same segments on each run with the same standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> near(-5000.0f, 5000.0f);
    std::uniform_real_distribution<float> far(-8.0e6f, 8.0e6f);
    std::uniform_real_distribution<float> reach(-600.0f, 600.0f);
    std::uniform_int_distribution<int> roll(0, 99);
    // About 5 in 100 start anywhere in the world, the rest near the origin. About 3 in 100 have no
    // length, and 5 in 100 of the others end far away. What remains reaches at most 600 along each
    // axis, so it is no longer than about 849.
    const auto make = [&] {
        const bool wide = roll(random) < 5;
        const float x = wide ? far(random) : near(random);
        const float y = wide ? far(random) : near(random);
        if (roll(random) < 3)
            return Ends{x, y, x, y};
        if (roll(random) < 5)
            return Ends{x, y, far(random), far(random)};
        return Ends{x, y, x + reach(random), y + reach(random)};
    };
    std::map<qint64, Ends> segments;
    for (qint64 id = 1; id <= 1500; ++id)
        segments[id] = make();

    Grid grid;
    if (sized) {
        // The braces set the counts to zero, which the increments below rely on.
        Grid::Counts counts{};
        for (const auto& entry : segments)
            ++counts[size_t(Grid::lengthClass(lengthOf(entry.second)))];
        // Sizes the grid before anything is inserted. The area covers only the near segments, so
        // the far ones test that positions outside it are still found.
        grid.reset(counts, QRect(-5000, -5000, 10000, 10000));
    }
    // The value repeats the id, which lets the check notice an entry paired with the wrong value.
    for (const auto& [id, s] : segments)
        grid.insert(id, s.x1, s.y1, s.x2, s.y2, int(id));

    // The last rect runs from -9e6 to 9e6 on both axes and so covers all the segments.
    const std::vector<QRectF> rects{QRectF(-40, -30, 80, 60), QRectF(-2500, -1000, 4000, 3000),
                                    QRectF(4000, 4000, 900, 900), QRectF(-9e6, -9e6, 1.8e7, 1.8e7)};
    // A failing macro in here leaves only the lambda, not the test, which is why the caller asks
    // for the test's state after the first check.
    const auto check = [&] {
        QCOMPARE(grid.size(), segments.size());
        for (const QRectF& rect : rects) {
            // 0 lets all segments through, 700 cuts into the common ones, and 1e6 leaves just the
            // far-reaching ones.
            for (const double minLength : {0.0, 100.0, 700.0, 1e6}) {
                std::set<qint64> middles;
                std::set<qint64> crossing;
                grid.forEachWithMiddleIn(rect, minLength, [&](const Grid::Entry& entry) {
                    QCOMPARE(entry.value.value, int(entry.id));
                    middles.insert(entry.id);
                });
                grid.forEachNear(rect, minLength,
                                 [&](const Grid::Entry& entry) { crossing.insert(entry.id); });
                for (const auto& [id, s] : segments) {
                    // The grid need not return segments below the minimum, so they are not looked
                    // for.
                    if (lengthOf(s) < minLength)
                        continue;
                    if (rect.contains(middleOf(s)))
                        QVERIFY2(middles.count(id), qPrintable(QString::number(id)));
                    if (crosses(s, rect))
                        QVERIFY2(crossing.count(id), qPrintable(QString::number(id)));
                }
            }
        }
    };
    check();
    if (QTest::currentTestFailed())
        return;

    // Ids can repeat, so a removal may meet an id that is already gone, and an insert may replace
    // a segment or bring one back.
    std::uniform_int_distribution<qint64> anyId(1, 1500);
    for (int i = 0; i < 300; ++i) {
        const qint64 id = anyId(random);
        if (roll(random) < 30) {
            grid.remove(id);
            segments.erase(id);
        } else {
            const Ends s = make();
            // Inserting under an id in use must replace the old segment, in whatever class it was;
            // a second entry would break the size comparison.
            grid.insert(id, s.x1, s.y1, s.x2, s.y2, int(id));
            segments[id] = s;
        }
    }
    check();
}

QTEST_APPLESS_MAIN(tst_SegmentGrid)
#include "tst_segmentgrid.moc"
