/*
 * Keeps the selection as one array of id and pointer entries in strictly ascending id, which is
 * what lets insert and erase find their place by binary search. Erasing only nulls the pointer,
 * and m_holes must match the number of such entries because size() subtracts it. Holes go when
 * insert has to shift entries or finds them in the majority. The static sort prepares unsorted
 * entries for replace(), which neither sorts nor checks what it is given.
 */
#include "database/pointselection.h"

#include "database/gpspoint.h"

#include <algorithm>

namespace {

// Below this many entries a comparison sort beats the radix sort's passes.
constexpr std::size_t SmallSort = 64;
// A radix digit has at most this many bits: 2,048 counters stay in the
// first-level cache.
constexpr int MaxDigitBits = 11;

bool lessId(const PointSelection::Entry& a, const PointSelection::Entry& b)
{
    return a.id < b.id;
}

// Number of bits needed to write the value: 5 (binary 101) gives 3, and 0 gives 0.
int bitWidth(quint64 value)
{
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

} // namespace

void PointSelection::insert(GpsPoint* point)
{
    const PointId id = point->id();
    // Selecting point after point, each new one replacing the last (as a
    // recording does), leaves a hole per step: they go once they are the
    // most, so walking the selection stays as cheap as what it holds.
    if (m_holes > 0 && m_holes * 2 > m_entries.size())
        dropHoles();
    // An id above the last entry, hole or not, is appended without a search, so filling in
    // ascending order never moves entries.
    if (m_entries.empty() || m_entries.back().id < id) {
        m_entries.push_back(Entry{id, point});
        return;
    }
    auto found = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{id, nullptr}, lessId);
    if (found != m_entries.end() && found->id == id) {
        // Either a hole for this id, filled in place, or a selected point, whose pointer is left
        // as it is.
        if (!found->point) {
            found->point = point;
            --m_holes;
        }
        return;
    }
    // Entries have to move for the new one anyway, so the holes go first. That invalidates the
    // iterator, hence the second search.
    if (m_holes > 0) {
        dropHoles();
        found = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{id, nullptr}, lessId);
    }
    m_entries.insert(found, Entry{id, point});
}

void PointSelection::erase(PointId id)
{
    const auto found =
        std::lower_bound(m_entries.begin(), m_entries.end(), Entry{id, nullptr}, lessId);
    // The id stays behind so the array remains searchable. The check for a pointer keeps a second
    // erase of the same id from counting the hole twice.
    if (found != m_entries.end() && found->id == id && found->point) {
        found->point = nullptr;
        ++m_holes;
    }
}

void PointSelection::clear()
{
    m_entries.clear();
    m_holes = 0;
}

std::vector<PointSelection::Entry> PointSelection::replace(std::vector<Entry> entries)
{
    m_entries.swap(entries);
    // The new entries may bring holes of their own, so the count is taken afresh.
    m_holes = static_cast<std::size_t>(std::count_if(
        m_entries.begin(), m_entries.end(), [](const Entry& entry) { return !entry.point; }));
    return entries;
}

bool PointSelection::holdsExactly(const std::vector<Entry>& entries) const
{
    auto mine = m_entries.begin();
    auto theirs = entries.begin();
    // Walks both arrays in step, skipping holes on each side: 1, hole at 2, 3 matches 1, 3 when
    // the pointers agree.
    while (true) {
        while (mine != m_entries.end() && !mine->point) {
            ++mine;
        }
        while (theirs != entries.end() && !theirs->point) {
            ++theirs;
        }
        if (mine == m_entries.end() || theirs == entries.end()) {
            return mine == m_entries.end() && theirs == entries.end();
        }
        if (mine->point != theirs->point) {
            return false;
        }
        ++mine;
        ++theirs;
    }
}

void PointSelection::sortById(std::vector<Entry>* entries)
{
    std::vector<Entry>& items = *entries;
    if (items.size() < 2) {
        return;
    }
    PointId low = items.front().id;
    PointId high = low;
    bool ascending = true;
    // One pass finds the span of ids and whether they are already in order; ordered input goes
    // straight to dropping repeats.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const PointId id = items[i].id;
        ascending = ascending && items[i - 1].id <= id;
        low = std::min(low, id);
        high = std::max(high, id);
    }
    if (!ascending && items.size() < SmallSort) {
        std::stable_sort(items.begin(), items.end(), lessId);
    } else if (!ascending) {
        // Least significant digit first over the offsets from the smallest
        // id; each pass is stable, so equal ids keep their order.
        const int bits = bitWidth(quint64(high) - quint64(low));
        // Unsorted input has two different ids, so bits is at least 1 and passes is never zero. A
        // span of 1,000,000 needs 20 bits: 2 passes of 10 bits, with 1,024 counters.
        const int passes = (bits + MaxDigitBits - 1) / MaxDigitBits;
        const int digitBits = (bits + passes - 1) / passes;
        const quint64 mask = (quint64(1) << digitBits) - 1;
        std::vector<Entry> buffer(items.size());
        std::vector<std::size_t> counts(std::size_t(mask) + 1);
        for (int shift = 0; shift < bits; shift += digitBits) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const Entry& entry : items) {
                ++counts[((quint64(entry.id) - quint64(low)) >> shift) & mask];
            }
            std::size_t start = 0;
            // Turns the counts into the first position of each digit: 2, 0, 3 becomes 0, 2, 2.
            for (std::size_t& count : counts) {
                const std::size_t here = count;
                count = start;
                start += here;
            }
            for (const Entry& entry : items) {
                buffer[counts[((quint64(entry.id) - quint64(low)) >> shift) & mask]++] = entry;
            }
            // The next pass, or the step after the last one, finds the result in items.
            items.swap(buffer);
        }
    }
    items.erase(std::unique(items.begin(), items.end(),
                            [](const Entry& a, const Entry& b) { return a.id == b.id; }),
                items.end());
}

void PointSelection::sortById(const std::vector<Entry>& entries, std::vector<Entry>* sorted)
{
    sorted->assign(entries.begin(), entries.end());
    sortById(sorted);
}

void PointSelection::dropHoles()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry& entry) { return !entry.point; }),
                    m_entries.end());
    m_holes = 0;
}
