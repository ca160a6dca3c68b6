#include "view/thinnedsquares.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace {

using Square = std::pair<int, int>;

} // namespace

class tst_ThinnedSquares : public QObject
{
    Q_OBJECT

private slots:
    void neighboursAreDistinctPairs_data();
    void neighboursAreDistinctPairs();
    void matchesSets_data();
    void matchesSets();
};

void tst_ThinnedSquares::neighboursAreDistinctPairs_data()
{
    QTest::addColumn<QPoint>("centre");
    // The centre inside the box, on its corner, and outside it: the pairs
    // are kept as bits, across the box's edge, or hashed.
    QTest::newRow("inside") << QPoint(5, 5);
    QTest::newRow("on the corner") << QPoint(0, 0);
    QTest::newRow("outside") << QPoint(-7, 20);
}

void tst_ThinnedSquares::neighboursAreDistinctPairs()
{
    QFETCH(QPoint, centre);
    ThinnedSquares taken(0, 0, 9, 9);
    QVERIFY(taken.takeSquare(centre.x(), centre.y()));
    // Each of the eight neighbours makes a pair of its own with the centre,
    // and neither the centre's dot nor any other pair takes it.
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0)
                continue;
            QVERIFY2(taken.takePair(centre.x(), centre.y(), centre.x() + dc, centre.y() + dr),
                     qPrintable(QStringLiteral("%1, %2").arg(dc).arg(dr)));
        }
    }
    // Asked again, in either order, each pair is taken.
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dc == 0 && dr == 0)
                continue;
            QVERIFY(!taken.takePair(centre.x() + dc, centre.y() + dr, centre.x(), centre.y()));
            QVERIFY(!taken.takePair(centre.x(), centre.y(), centre.x() + dc, centre.y() + dr));
        }
    }
    // The pairs took no square: the neighbours' dots are still free.
    QVERIFY(!taken.takeSquare(centre.x(), centre.y()));
    QVERIFY(taken.takeSquare(centre.x() + 1, centre.y()));
    QVERIFY(taken.takeSquare(centre.x() - 1, centre.y() + 1));
}

void tst_ThinnedSquares::matchesSets_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("seed");
    // Squares and pairs drawn from round the box, so that many lie on or
    // across its edges; an empty box and one too large to keep hash them
    // all.
    QTest::newRow("small box") << QRect(QPoint(-3, -2), QPoint(4, 5)) << 1;
    QTest::newRow("small box, another seed") << QRect(QPoint(-3, -2), QPoint(4, 5)) << 2;
    QTest::newRow("one square") << QRect(QPoint(7, 7), QPoint(7, 7)) << 3;
    QTest::newRow("empty") << QRect(QPoint(5, 5), QPoint(4, 4)) << 4;
    QTest::newRow("too large to keep")
        << QRect(QPoint(-100000, -100000), QPoint(100000, 100000)) << 5;
}

void tst_ThinnedSquares::matchesSets()
{
    QFETCH(QRect, box);
    QFETCH(int, seed);
    ThinnedSquares taken(box.left(), box.top(), box.right(), box.bottom());
    std::set<Square> squares;
    std::set<std::pair<Square, Square>> pairs;
    std::mt19937 random(static_cast<unsigned>(seed));
    // Round the box, or round the middle of one too large to keep.
    const int left = std::max(box.left(), -4) - 3;
    const int top = std::max(box.top(), -4) - 3;
    std::uniform_int_distribution<int> column(left, left + 14);
    std::uniform_int_distribution<int> row(top, top + 14);
    std::uniform_int_distribution<int> step(-2, 2);
    for (int i = 0; i < 4000; ++i) {
        const Square a{column(random), row(random)};
        if (i % 3 == 0) {
            QCOMPARE(taken.takeSquare(a.first, a.second), squares.insert(a).second);
            continue;
        }
        // Mostly neighbours, sometimes two or more squares apart.
        const Square b = i % 7 == 0 ? Square{column(random), row(random)}
                                    : Square{a.first + step(random), a.second + step(random)};
        if (a == b)
            continue;
        const bool fresh = pairs.insert({std::min(a, b), std::max(a, b)}).second;
        QCOMPARE(taken.takePair(a.first, a.second, b.first, b.second), fresh);
    }
}

QTEST_APPLESS_MAIN(tst_ThinnedSquares)
#include "tst_thinnedsquares.moc"
