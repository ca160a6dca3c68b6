/*
 * Checks an ordered collection of points in two parts. Its sort is compared with a standard stable
 * sort on random ids, and its insert, erase and replace are followed by reading back the ids it
 * still holds. An erased point can leave a hole, an entry whose point is null, so size() and
 * entries().size() may differ and the tests look at both.
 */
#include "database/gpspoint.h"
#include "database/pointselection.h"

#include <QTest>

#include <algorithm>
#include <limits>
#include <random>

namespace {

using Entry = PointSelection::Entry;

// Holes are skipped, so the result shows the ids still held, in entry order, but not how many
// holes lie between them.
QList<PointId> idsOf(const std::vector<Entry>& entries)
{
    QList<PointId> ids;
    for (const Entry& entry : entries) {
        if (entry.point)
            ids << entry.id;
    }
    return ids;
}

} // namespace

class tst_PointSelection : public QObject
{
    Q_OBJECT

private slots:
    void sortsLikeAStableSort_data();
    void sortsLikeAStableSort();
    void holesFillAgain();
    void stepByStepLeavesFewHoles();
};

void tst_PointSelection::sortsLikeAStableSort_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");
    // Ids are drawn from [first, first + span).
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("span");

    QTest::newRow("a few, compared directly") << 1 << 40 << qint64(1) << qint64(100);
    // With 5000 draws from 3000 ids at least 2000 entries are repeats.
    QTest::newRow("dense, many repeats") << 2 << 5000 << qint64(1) << qint64(3000);
    QTest::newRow("one digit's span") << 3 << 3000 << qint64(500) << qint64(2048);
    QTest::newRow("spread over 40 bits") << 4 << 4000 << qint64(7) << (qint64(1) << 40);
    QTest::newRow("ids beyond 2^62") << 5 << 2000 << (qint64(1) << 62) << (qint64(1) << 61);
    QTest::newRow("the whole positive range")
        << 6 << 2000 << qint64(0) << std::numeric_limits<qint64>::max();
    QTest::newRow("all one id") << 7 << 500 << qint64(42) << qint64(1);
}

// The radix sort orders by id, keeps the first of repeated ids, and gives
// what a stable comparison sort gives, whatever the span of the ids.
void tst_PointSelection::sortsLikeAStableSort()
{
    QFETCH(int, seed);
    QFETCH(int, count);
    QFETCH(qint64, first);
    QFETCH(qint64, span);

    std::mt19937_64 random(static_cast<quint64>(seed));
    // Both bounds are inclusive, hence span - 1. A span of 1 yields only offset 0, and the largest
    // row stops one below the qint64 maximum, so first + offset does not overflow.
    std::uniform_int_distribution<qint64> offset(0, span - 1);
    // Sized once and not grown afterwards, because the entries keep pointers into it.
    std::vector<GpsPoint> points(static_cast<std::size_t>(count));
    std::vector<Entry> entries;
    for (GpsPoint& point : points) {
        point.setId(first + offset(random));
        entries.push_back({point.id(), &point});
    }
    // Copied before the sort under test, which works in place. The stable sort leaves equal ids in
    // insertion order and unique keeps the first of each run, so the entry added first survives.
    std::vector<Entry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const Entry& a, const Entry& b) { return a.id == b.id; }),
                   expected.end());

    PointSelection::sortById(&entries);
    QCOMPARE(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].id, expected[i].id);
        // Repeated ids look alike, so only the pointer shows which of them was kept.
        QCOMPARE(entries[i].point, expected[i].point);
    }
}

// A point taken out and put back takes its old place; points added
// elsewhere keep the order; replacing hands back what was there, holes
// included, and counts only points.
void tst_PointSelection::holesFillAgain()
{
    std::vector<GpsPoint> points(6);
    // Ids run from 10 to 60, so points[2] has id 30 and points[4] has id 50.
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].setId(PointId(10 * (i + 1)));
    PointSelection selection;
    for (std::size_t i : {0, 2, 4})
        selection.insert(&points[i]);
    // Id 30 is already there, and inserting it again must not add a second entry.
    selection.insert(&points[2]);
    QCOMPARE(idsOf(selection.entries()), (QList<PointId>{10, 30, 50}));

    selection.erase(30);
    selection.erase(50);
    // No point has id 99, and erasing it changes nothing: one point and two holes remain.
    selection.erase(99);
    QCOMPARE(selection.size(), std::size_t(1));
    QCOMPARE(selection.entries().size(), std::size_t(3));
    // Put back in the reverse of their order; the entry count stays at 3, so both went into their
    // old holes.
    selection.insert(&points[4]);
    selection.insert(&points[2]);
    QCOMPARE(selection.entries().size(), std::size_t(3));
    QCOMPARE(idsOf(selection.entries()), (QList<PointId>{10, 30, 50}));

    selection.erase(10);
    selection.insert(&points[1]);
    selection.insert(&points[5]);
    QCOMPARE(idsOf(selection.entries()), (QList<PointId>{20, 30, 50, 60}));
    // Equal counts mean that no hole is left, not even the one that erasing 10 made.
    QCOMPARE(selection.size(), selection.entries().size());

    selection.erase(30);
    // The hole at 30 does not count as a difference, but leaving out a held point does.
    QVERIFY(selection.holdsExactly({{20, &points[1]}, {50, &points[4]}, {60, &points[5]}}));
    QVERIFY(!selection.holdsExactly({{20, &points[1]}, {50, &points[4]}}));
    const std::vector<Entry> before = selection.replace({{40, &points[3]}});
    QCOMPARE(selection.size(), std::size_t(1));
    // Three points and the hole at 30 make four entries; once they are put back, size() is 3
    // again.
    QCOMPARE(before.size(), std::size_t(4));
    selection.replace(before);
    QCOMPARE(selection.size(), std::size_t(3));
    QCOMPARE(idsOf(selection.entries()), (QList<PointId>{20, 50, 60}));
}

QTEST_APPLESS_MAIN(tst_PointSelection)
// A recording selects each new point and lets go of the one before: the
// holes that leaves do not pile up.
void tst_PointSelection::stepByStepLeavesFewHoles()
{
    std::vector<GpsPoint> points(1000);
    PointSelection selection;
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].setId(PointId(i + 1));
        // The new point goes in before the old one is erased, so two are held for a moment. Ids
        // are i + 1, which makes i the id of the previous point.
        selection.insert(&points[i]);
        if (i > 0)
            selection.erase(PointId(i));
        QCOMPARE(selection.size(), std::size_t(1));
        // One live point may be accompanied by two holes at most, however many steps came before.
        QVERIFY2(selection.entries().size() <= 3,
                 qPrintable(QString::number(selection.entries().size())));
    }
    QCOMPARE(idsOf(selection.entries()), (QList<PointId>{1000}));
}

#include "tst_pointselection.moc"
