#include "spatial/cellkey.h"
#include "view/cellslots.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

// Whether slot lies in one of the ranges.
bool covered(const std::vector<CellSlots::Range>& ranges, int slot)
{
    for (const CellSlots::Range& range : ranges) {
        if (slot >= range.first && slot < range.first + range.count)
            return true;
    }
    return false;
}

} // namespace

class tst_CellSlots : public QObject
{
    Q_OBJECT

private slots:
    void layoutSortsByCell();
    void randomEdits_data();
    void randomEdits();
    void wantsLayoutAfterChurn();
    void layoutOnThreads_data();
    void layoutOnThreads();
};

void tst_CellSlots::layoutSortsByCell()
{
    CellSlots table;
    // Ids 1 to 4 in cells (1, 0), (0, 0), (1, 0), none.
    table.layout({{1, CellKey::make(1, 0)},
                  {2, CellKey::make(0, 0)},
                  {3, CellKey::make(1, 0)},
                  {4, CellSlots::NoCell}});
    QVERIFY(table.slotOf(2) < table.slotOf(1));
    QVERIFY(table.slotOf(1) < table.slotOf(3));
    // The item of no cell lies behind every cell's room.
    QCOMPARE(table.slotOf(4), table.slotCount() - 1);
    QCOMPARE(table.itemCount(), 4);

    // Only cell (0, 0) in view: its run and the tail.
    std::vector<CellSlots::Range> ranges;
    table.visibleRanges(0, 0, 0, 0, &ranges);
    QVERIFY(covered(ranges, table.slotOf(2)));
    QVERIFY(covered(ranges, table.slotOf(4)));
    QVERIFY(!covered(ranges, table.slotOf(1)));
    QVERIFY(!covered(ranges, table.slotOf(3)));

    // A new item of cell (0, 0) takes its spare slot; the next one, with the
    // room used up, goes to the tail, which is always drawn.
    const int spare = table.insert(5, CellKey::make(0, 0));
    QVERIFY(spare < table.slotOf(1));
    const int tail = table.insert(6, CellKey::make(0, 0));
    QCOMPARE(tail, table.slotCount() - 1);
    table.visibleRanges(5, 5, 6, 6, &ranges);
    QVERIFY(covered(ranges, tail));
    QVERIFY(!covered(ranges, spare));

    // A freed slot serves the next item of its cell.
    const int freed = table.remove(2);
    QCOMPARE(table.insert(7, CellKey::make(0, 0)), freed);
    QCOMPARE(table.remove(99), -1);
}

void tst_CellSlots::randomEdits_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("cells");

    QTest::newRow("seed 1, few cells") << 1u << 3;
    QTest::newRow("seed 2, many cells") << 2u << 40;
    QTest::newRow("seed 3, negative cells") << 3u << 12;
}

void tst_CellSlots::randomEdits()
{
    QFETCH(unsigned, seed);
    QFETCH(int, cells);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cellIndex(-cells, cells);
    std::uniform_int_distribution<int> action(0, 9);
    const auto randomCell = [&]() -> qint64 {
        // Now and then an item of no cell (a long link).
        if (action(random) == 0)
            return CellSlots::NoCell;
        return CellKey::make(cellIndex(random), cellIndex(random));
    };

    std::map<qint64, qint64> items; // id -> cell
    std::vector<std::pair<qint64, qint64>> initial;
    for (qint64 id = 1; id <= 500; ++id) {
        items[id] = randomCell();
        initial.emplace_back(id, items[id]);
    }
    CellSlots table;
    table.layout(initial);
    qint64 nextId = 501;

    const auto check = [&] {
        QCOMPARE(table.itemCount(), int(items.size()));
        std::set<int> used;
        for (const auto& item : items) {
            const int slot = table.slotOf(item.first);
            QVERIFY(slot >= 0 && slot < table.slotCount());
            QVERIFY2(used.insert(slot).second, "two items share a slot");
            QCOMPARE(table.cellOf(item.first), item.second);
        }
        // Every item of a cell in view, and every item of no cell, lies in a
        // range; the ranges are ascending and apart.
        for (int i = 0; i < 20; ++i) {
            const int c0 = cellIndex(random), c1 = cellIndex(random);
            const int r0 = cellIndex(random), r1 = cellIndex(random);
            std::vector<CellSlots::Range> ranges;
            table.visibleRanges(std::min(c0, c1), std::min(r0, r1), std::max(c0, c1),
                                std::max(r0, r1), &ranges);
            for (std::size_t k = 1; k < ranges.size(); ++k)
                QVERIFY(ranges[k].first > ranges[k - 1].first + ranges[k - 1].count);
            for (const auto& item : items) {
                const bool inView = item.second == CellSlots::NoCell
                                    || (CellKey::column(item.second) >= std::min(c0, c1)
                                        && CellKey::column(item.second) <= std::max(c0, c1)
                                        && CellKey::row(item.second) >= std::min(r0, r1)
                                        && CellKey::row(item.second) <= std::max(r0, r1));
                if (inView)
                    QVERIFY(covered(ranges, table.slotOf(item.first)));
            }
        }
    };
    check();

    for (int step = 0; step < 3000; ++step) {
        const int what = action(random);
        if (what < 4) {
            items[nextId] = randomCell();
            table.insert(nextId, items[nextId]);
            ++nextId;
        } else if (what < 7 && !items.empty()) {
            auto it = items.begin();
            std::advance(it, random() % items.size());
            int freed = -1;
            it->second = randomCell();
            const int slot = table.move(it->first, it->second, &freed);
            QVERIFY(slot != freed);
        } else if (!items.empty()) {
            auto it = items.begin();
            std::advance(it, random() % items.size());
            QVERIFY(table.remove(it->first) >= 0);
            items.erase(it);
        }
        if (step % 1000 == 999) {
            check();
            // A new layout from the items in slot order keeps every item.
            table.layout(table.items());
            check();
        }
    }
}

void tst_CellSlots::wantsLayoutAfterChurn()
{
    CellSlots table;
    std::vector<std::pair<qint64, qint64>> initial;
    for (qint64 id = 0; id < 1000; ++id)
        initial.emplace_back(id, CellKey::make(int(id % 10), 0));
    table.layout(initial);
    QVERIFY(!table.wantsLayout());
    // Many items of a cell that had no room at the layout fill the tail.
    for (qint64 id = 1000; id < 6000; ++id)
        table.insert(id, CellKey::make(50, 50));
    QVERIFY(table.wantsLayout());
    table.layout(table.items());
    QVERIFY(!table.wantsLayout());
    QCOMPARE(table.itemCount(), 6000);
}

void tst_CellSlots::layoutOnThreads_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("parts");

    // Cells over a small area take the counting sort; cells spread far
    // apart the comparison sort.
    QTest::newRow("seed 1, dense cells, 2 parts") << 1u << 30 << 2;
    QTest::newRow("seed 2, dense cells, 4 parts") << 2u << 60 << 4;
    QTest::newRow("seed 3, few cells, 3 parts") << 3u << 2 << 3;
    QTest::newRow("seed 4, spread cells, 4 parts") << 4u << 1000000 << 4;
}

void tst_CellSlots::layoutOnThreads()
{
    QFETCH(unsigned, seed);
    QFETCH(int, cells);
    QFETCH(int, parts);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cellIndex(-cells, cells);
    std::uniform_int_distribution<int> action(0, 9);
    std::uniform_int_distribution<int> gap(1, 3);
    std::vector<std::pair<qint64, qint64>> items;
    qint64 id = -5000;
    for (int i = 0; i < 20000; ++i) {
        id += gap(random);
        const qint64 cell = action(random) == 0
                                ? CellSlots::NoCell
                                : CellKey::make(cellIndex(random), cellIndex(random));
        items.emplace_back(id, cell);
    }
    // Ids out of order too, as a new layout of edited items gives them.
    std::shuffle(items.begin() + 15000, items.end(), random);

    CellSlots one;
    CellSlots::SlotArray oneItems;
    one.layout(items, &oneItems);
    CellSlots split;
    CellSlots::SlotArray splitItems;
    split.layout(items, &splitItems, parts);

    QCOMPARE(split.slotCount(), one.slotCount());
    QCOMPARE(split.itemCount(), one.itemCount());
    QVERIFY(std::equal(oneItems.begin(), oneItems.end(), splitItems.begin(), splitItems.end()));
    // Every slot names the item placed there, or none.
    int spare = 0;
    for (int slot = 0; slot < split.slotCount(); ++slot) {
        const int item = splitItems[std::size_t(slot)];
        if (item < 0)
            ++spare;
        else
            QCOMPARE(split.slotOf(items[std::size_t(item)].first), slot);
    }
    QCOMPARE(spare, split.slotCount() - split.itemCount());
    for (const auto& item : items) {
        QCOMPARE(split.slotOf(item.first), one.slotOf(item.first));
        QCOMPARE(split.cellOf(item.first), item.second);
    }
    // The same spare room: new items of a cell land in the same slots.
    for (int i = 0; i < 200; ++i) {
        const qint64 cell = CellKey::make(cellIndex(random), cellIndex(random));
        QCOMPARE(split.insert(id + 1 + i, cell), one.insert(id + 1 + i, cell));
    }
    std::vector<CellSlots::Range> oneRanges;
    std::vector<CellSlots::Range> splitRanges;
    one.visibleRanges(-cells / 2, -cells / 2, cells / 2, cells / 2, &oneRanges);
    split.visibleRanges(-cells / 2, -cells / 2, cells / 2, cells / 2, &splitRanges);
    QCOMPARE(splitRanges.size(), oneRanges.size());
    for (std::size_t i = 0; i < oneRanges.size(); ++i) {
        QCOMPARE(splitRanges[i].first, oneRanges[i].first);
        QCOMPARE(splitRanges[i].count, oneRanges[i].count);
    }
}

QTEST_APPLESS_MAIN(tst_CellSlots)
#include "tst_cellslots.moc"
