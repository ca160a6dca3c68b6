/*
 * Runs SlotIndex through random edits beside a std::map that serves as the model of what it should
 * hold. Each data row picks a seed, the order of the first ids and the spacing between them. The
 * index is filled once with assign(), then changed by set() and erase() while the model gets the
 * same edits, and the two are compared at intervals through every way of reading the index.
 */
#include "view/slotindex.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <random>

class tst_SlotIndex : public QObject
{
    Q_OBJECT

private slots:
    void randomEdits_data();
    void randomEdits();
};

void tst_SlotIndex::randomEdits_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("spread");

    // Dense ids as route files number them, taken whole in ascending order
    // or shuffled, and sparse ones (multiples of 2^20, negative too).
    QTest::newRow("dense, ascending") << 1u << true << 1;
    QTest::newRow("dense, shuffled") << 2u << false << 1;
    QTest::newRow("sparse, ascending") << 3u << true << (1 << 20);
    QTest::newRow("sparse, shuffled") << 4u << false << (1 << 20);
}

void tst_SlotIndex::randomEdits()
{
    QFETCH(unsigned, seed);
    QFETCH(bool, ascending);
    QFETCH(int, spread);

    std::mt19937 random(seed);
    // Ids come from a small range, so that removed ids come back.
    std::uniform_int_distribution<int> idIndex(-300, 900);
    std::uniform_int_distribution<int> action(0, 9);
    const auto idOf = [spread](int index) { return qint64(index) * spread; };

    std::map<qint64, int> model; // id -> slot
    SlotIndex::IdArray ids;
    SlotIndex::PlaceArray places;
    // Ids -200 to 399 get slots 0 to 599. Lookups and edits range over -300 to 900, so they also
    // meet ids that were never assigned.
    for (int index = -200; index < 400; ++index) {
        ids.push_back(idOf(index));
        places.push_back({index + 200, -1, 0});
        model[idOf(index)] = index + 200;
    }
    if (!ascending) {
        std::vector<std::size_t> order(ids.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        SlotIndex::IdArray shuffledIds;
        SlotIndex::PlaceArray shuffledPlaces;
        // Ids and places are reordered by one permutation, so each id keeps its place and the
        // model stays valid.
        for (std::size_t i : order) {
            shuffledIds.push_back(ids[i]);
            shuffledPlaces.push_back(places[i]);
        }
        ids.swap(shuffledIds);
        places.swap(shuffledPlaces);
    }
    SlotIndex index;
    index.assign(ids, places);

    const auto check = [&] {
        QCOMPARE(index.size(), model.size());
        for (int i = idIndex.min(); i <= idIndex.max(); ++i) {
            const auto expected = model.find(idOf(i));
            const SlotIndex::Place* found = index.find(idOf(i));
            QCOMPARE(found != nullptr, expected != model.end());
            if (found)
                QCOMPARE(found->slot, expected->second);
        }
        std::size_t visited = 0;
        index.forEach([&](qint64 id, const SlotIndex::Place& place) {
            ++visited;
            QCOMPARE(model.at(id), place.slot);
        });
        QCOMPARE(visited, model.size());
        // Ids asked for in ascending order, next to each other or further
        // apart, are found as find() finds them.
        for (int stride : {1, 3, 97}) {
            // The cursor carries over from one call to the next, so each stride starts again from
            // 0 with the lowest id.
            std::size_t cursor = 0;
            for (int i = idIndex.min(); i <= idIndex.max(); i += stride) {
                const SlotIndex::Place* found = index.find(idOf(i));
                QCOMPARE(index.findAscending(idOf(i), &cursor), found);
            }
        }
    };
    check();

    for (int step = 0; step < 4000; ++step) {
        const qint64 id = idOf(idIndex(random));
        if (action(random) < 5) {
            // Slots from 1000 up differ from the first 600 and from each other, so a place left
            // over from an earlier edit shows as a mismatch.
            const int slot = step + 1000;
            index.set(id, {slot, -1, 0});
            model[id] = slot;
        } else {
            // Many ids drawn are absent; erase() must then return false, as the model's count of 0
            // does.
            QCOMPARE(index.erase(id), model.erase(id) == 1);
        }
        // Compares after steps 499, 999 and so on; the last falls on step 3999, after the final
        // edit.
        if (step % 500 == 499)
            check();
    }
}

QTEST_APPLESS_MAIN(tst_SlotIndex)
#include "tst_slotindex.moc"
