/*
 * Checks a spatial grid of ints mainly by comparing it with a plain map that is searched in full.
 * Mirror applies each insertion, move and removal to both, so a query on the grid can be held
 * against a scan of the map. randomEdits() fills a Mirror from a seed, compares queries, edits it,
 * compares again and then empties it. The remaining tests use small fixed inputs for the edges:
 * rounding, the choice of cell size, ids the grid does not hold, and turning a fractional
 * rectangle into whole units.
 */
#include "spatial/spatialgrid.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace {

using Grid = SpatialGrid<int>;

struct Position
{
    float x;
    float y;
};

// A grid and the same entries in a plain map, changed together.
struct Mirror
{
    explicit Mirror(int cellSize)
        : grid(cellSize)
    {}

    void insert(qint64 id, float x, float y)
    {
        // The value follows from the id (7 gives 21), so gridRect() can tell that an entry still
        // carries its own value after moves and removals.
        grid.insert(id, x, y, int(id * 3));
        entries[id] = Position{x, y};
    }
    void move(qint64 id, float x, float y)
    {
        grid.move(id, x, y);
        entries[id] = Position{x, y};
    }
    void remove(qint64 id)
    {
        // A failed check returns from this function only: the entry then stays in the map, and the
        // calling test goes on.
        QVERIFY(grid.remove(id));
        entries.erase(id);
    }

    // The reference answer for rectangle queries: positions are rounded first and all four edges
    // count as inside.
    std::set<qint64> scanRect(const QRect& rect) const
    {
        // The area between the two corners, whichever way round they are.
        const int left = std::min(rect.left(), rect.right());
        const int right = std::max(rect.left(), rect.right());
        const int top = std::min(rect.top(), rect.bottom());
        const int bottom = std::max(rect.top(), rect.bottom());
        std::set<qint64> ids;
        for (const auto& entry : entries) {
            const int x = Grid::roundHalfUp(entry.second.x);
            const int y = Grid::roundHalfUp(entry.second.y);
            if (x >= left && x <= right && y >= top && y <= bottom)
                ids.insert(entry.first);
        }
        return ids;
    }

    std::set<qint64> gridRect(const QRect& rect) const
    {
        std::set<qint64> ids;
        grid.forEachInRect(rect, [&](const Grid::Entry& entry) {
            // Inserting into the set fails if the grid reports an entry twice, for instance from
            // two cells; comparing the sets alone would not show that.
            QVERIFY(ids.insert(entry.id).second);
            QCOMPARE(entry.value, int(entry.id * 3));
        });
        return ids;
    }

    // The reference answer for nearest(): distances run to the rounded position, and -1 stands for
    // no entries, so ids must not be negative. Only a strictly smaller distance replaces the best,
    // so the lowest id wins a tie.
    qint64 scanNearest(int x, int y) const
    {
        qint64 best = -1;
        double bestDistance = 0;
        for (const auto& entry : entries) {
            // Subtracting as doubles keeps the difference from overflowing int when the two
            // coordinates lie far apart.
            const double dx = Grid::roundHalfUp(entry.second.x) - double(x);
            const double dy = Grid::roundHalfUp(entry.second.y) - double(y);
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (best < 0 || distance < bestDistance) {
                best = entry.first;
                bestDistance = distance;
            }
        }
        return best;
    }

    Grid grid;
    std::map<qint64, Position> entries; // ascending id: the first of equals wins
};

} // namespace

class tst_SpatialGrid : public QObject
{
    Q_OBJECT

private slots:
    void randomEdits_data();
    void randomEdits();
    void rounding_data();
    void rounding();
    void cellSizeFor();
    void emptyGrid();
    void around_data();
    void around();
};

void tst_SpatialGrid::randomEdits_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("count");

    // Dense and sparse grids, cells smaller and larger than the queries,
    // negative coordinates and many points on one spot.
    QTest::newRow("seed 1, dense") << 1u << 64 << 2000 << 3000;
    QTest::newRow("seed 2, sparse") << 2u << 64 << 2000000 << 500;
    QTest::newRow("seed 3, big cells") << 3u << 100000 << 300000 << 2000;
    // Positions from -3 to 3 round to 7 values on each axis, so 400 points share at most 49 spots
    // and nearest() has many ties to settle.
    QTest::newRow("seed 4, one cell") << 4u << 1 << 3 << 400;
    QTest::newRow("seed 5, odd cell size") << 5u << 37 << 5000 << 2500;
    // With a count of 3 the edit loop runs only steps 0 to 2, so this row never inserts a new
    // entry.
    QTest::newRow("seed 6, few points") << 6u << 4096 << 50000 << 3;
}

void tst_SpatialGrid::randomEdits()
{
    QFETCH(unsigned, seed);
    QFETCH(int, cellSize);
    QFETCH(int, span);
    QFETCH(int, count);

    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-float(span), float(span));
    // Corners and query points reach a quarter beyond the points: a span of 2000 gives -2500 to
    // 2500, so some queries start or lie wholly outside the filled area.
    std::uniform_int_distribution<int> corner(-span - span / 4, span + span / 4);
    Mirror mirror(cellSize);
    for (qint64 id = 1; id <= count; ++id)
        mirror.insert(id * 7, coordinate(random), coordinate(random));

    const auto compareQueries = [&] {
        for (int i = 0; i < 40; ++i) {
            // Corners in either order: a rubber band dragged up and to the left.
            const QRect rect(QPoint(corner(random), corner(random)),
                             QPoint(corner(random), corner(random)));
            QCOMPARE(mirror.gridRect(rect), mirror.scanRect(rect));
            const int x = corner(random);
            const int y = corner(random);
            const Grid::Entry* nearest = mirror.grid.nearest(x, y);
            const qint64 expected = mirror.scanNearest(x, y);
            // Compares ids rather than distances, so the grid has to settle ties as the scan does,
            // for the lowest id.
            QCOMPARE(nearest ? nearest->id : qint64(-1), expected);
        }
        QCOMPARE(mirror.grid.size(), mirror.entries.size());
    };
    compareQueries();

    // Moves (some far, some within the cell), removals and new entries.
    std::uniform_int_distribution<int> pick(1, count);
    // Continues the multiples of 7 after the last id used: 3000 points end at 21000 and the next
    // is 21007, so a new entry never replaces an old one.
    qint64 nextId = qint64(count + 1) * 7;
    for (int step = 0; step < count; ++step) {
        const qint64 id = qint64(pick(random)) * 7;
        // Only ids from the first filling are picked, and one may have been removed by an earlier
        // step; such a step changes nothing.
        const bool present = mirror.entries.count(id) != 0;
        switch (step % 4) {
        case 0:
        case 1:
            if (present) {
                const Position old = mirror.entries[id];
                const float x = step % 8 == 0 ? old.x + 0.3f : coordinate(random);
                mirror.move(id, x, coordinate(random));
            }
            break;
        case 2:
            if (present)
                mirror.remove(id);
            break;
        default:
            mirror.insert(nextId, coordinate(random), coordinate(random));
            nextId += 7;
            break;
        }
    }
    compareQueries();

    // Emptied again, the grid finds nothing.
    const std::map<qint64, Position> left = mirror.entries;
    // Walks a copy, because remove() erases from entries and would invalidate the iterator of a
    // loop over the map itself.
    for (const auto& entry : left)
        mirror.remove(entry.first);
    // Cells have to go with their last entry; a grid that kept empty ones would still pass the
    // size check.
    QCOMPARE(mirror.grid.cellCount(), std::size_t(0));
    QVERIFY(!mirror.grid.nearest(0, 0));
    QVERIFY(mirror.gridRect(QRect(-span, -span, 2 * span, 2 * span)).empty());
}

void tst_SpatialGrid::rounding_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<bool>("inside");

    // The rectangle runs from 10 to 20; positions count rounded, halves upward.
    QTest::newRow("9.5 rounds to 10") << 9.5f << true;
    QTest::newRow("9.49 rounds to 9") << 9.49f << false;
    QTest::newRow("20.49 rounds to 20") << 20.49f << true;
    QTest::newRow("20.5 rounds to 21") << 20.5f << false;
}

void tst_SpatialGrid::rounding()
{
    QFETCH(float, x);
    QFETCH(bool, inside);

    // Cells of 10 units: 9.5 lies in the cell left of the rectangle's first.
    for (int cellSize : {1, 10, 4096}) {
        Grid grid(cellSize);
        grid.insert(1, x, 15.0f, 0);
        // A count rather than a flag, so an entry visited twice fails as well.
        int found = 0;
        grid.forEachInRect(QRect(QPoint(10, 10), QPoint(20, 20)),
                           [&](const Grid::Entry&) { ++found; });
        QCOMPARE(found, inside ? 1 : 0);
    }
    // Halves go up for negative numbers too: -9.5 becomes -9, while -9.51 is already past the half
    // and becomes -10.
    QCOMPARE(Grid::roundHalfUp(-9.5f), -9);
    QCOMPARE(Grid::roundHalfUp(-9.51f), -10);
}

// Expects a result between 64 and 1 << 20 for usable input, and the default for a null rectangle
// or a count of zero. The last extent is 4294967295 units wide, more than an int holds, so the
// width must be worked out in a wider type.
void tst_SpatialGrid::cellSizeFor()
{
    // A million points over four million units: cells of 16384 units hold
    // about 16 points each.
    QCOMPARE(Grid::cellSizeFor(QRect(0, 0, 4000000, 4000000), 1000000), 16384);
    QCOMPARE(Grid::cellSizeFor(QRect(0, 0, 100, 100), 1000000), 64);
    QCOMPARE(Grid::cellSizeFor(QRect(), 10), int(Grid::DefaultCellSize));
    QCOMPARE(Grid::cellSizeFor(QRect(0, 0, 100, 100), 0), int(Grid::DefaultCellSize));
    // An extent across the whole int range.
    QCOMPARE(Grid::cellSizeFor(QRect(QPoint(-2147483647, -10), QPoint(2147483647, 10)), 2),
             1 << 20);
}

void tst_SpatialGrid::emptyGrid()
{
    Grid grid(16);
    QVERIFY(!grid.nearest(5, 5));
    QVERIFY(!grid.remove(3));
    // Moving an unknown id must not create an entry, which the size of 0 then confirms.
    grid.move(3, 1.0f, 1.0f);
    QCOMPARE(grid.size(), std::size_t(0));
    // Re-inserting an id moves it and takes the new value.
    grid.insert(3, 1.0f, 1.0f, 10);
    grid.insert(3, 500.0f, 500.0f, 20);
    QCOMPARE(grid.size(), std::size_t(1));
    // Had the first entry stayed behind near the origin, it would be the nearer one and return 10.
    QCOMPARE(grid.nearest(0, 0)->value, 20);
    QCOMPARE(grid.nearest(0, 0)->x, 500.0f);
}

void tst_SpatialGrid::around_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("grow");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("whole edges") << QRectF(QPointF(-10, 5), QPointF(20, 30)) << 0.0
                                 << QRect(QPoint(-10, 5), QPoint(20, 30));
    // The top left corner is rounded down and the bottom right one up: -10.5 gives -11 and 20.1
    // gives 21.
    QTest::newRow("fractions outward") << QRectF(QPointF(-10.5, 5.25), QPointF(20.1, 30.9)) << 0.0
                                       << QRect(QPoint(-11, 5), QPoint(21, 31));
    // Growth comes before rounding: 0.5 - 2 is -1.5, which goes down to -2, and 0.5 + 2 is 2.5,
    // which goes up to 3.
    QTest::newRow("grown") << QRectF(QPointF(0.5, 0.5), QPointF(0.5, 0.5)) << 2.0
                           << QRect(QPoint(-2, -2), QPoint(3, 3));
    QTest::newRow("held in the int range")
        << QRectF(QPointF(-3e9, -3e9), QPointF(3e9, 3e9)) << 1.0
        << QRect(QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()),
                 QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
}

// The whole units to ask for cover every position within the growth of the
// rectangle, whichever way it rounds.
void tst_SpatialGrid::around()
{
    QFETCH(QRectF, rect);
    QFETCH(double, grow);
    QFETCH(QRect, expected);
    const QRect cells = Grid::around(rect, grow);
    // The corners are compared one at a time, since the width of the last row's rectangle does not
    // fit in an int.
    QCOMPARE(cells.topLeft(), expected.topLeft());
    QCOMPARE(cells.bottomRight(), expected.bottomRight());
}

// No application object is created; the grid is used here without events or windows.
QTEST_APPLESS_MAIN(tst_SpatialGrid)
#include "tst_spatialgrid.moc"
