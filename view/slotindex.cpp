#include "view/slotindex.h"

#include <algorithm>

namespace {

constexpr std::size_t MinCapacity = 16;
constexpr std::size_t NotFound = ~std::size_t(0);
const SlotIndex::Place EmptyPlace{-1, -1, 0};

// A table at most three quarters full keeps the probe runs short.
bool tooFull(std::size_t entries, std::size_t capacity)
{
    return entries * 4 > capacity * 3;
}

} // namespace

void SlotIndex::reserve(std::size_t count)
{
    count = count > m_size ? count - m_size + m_hashed : m_hashed;
    std::size_t capacity = std::max(MinCapacity, m_buckets.size());
    while (tooFull(count, capacity)) {
        capacity *= 2;
    }
    if (capacity > m_buckets.size()) {
        rehash(capacity);
    }
}

void SlotIndex::clear()
{
    IdArray().swap(m_sortedIds);
    PlaceArray().swap(m_sortedPlaces);
    std::vector<Bucket>().swap(m_buckets);
    m_hashed = 0;
    m_size = 0;
    m_shift = 64;
}

void SlotIndex::assign(IdArray ids, PlaceArray places)
{
    Q_ASSERT(ids.size() == places.size());
    clear();
    if (std::is_sorted(ids.begin(), ids.end())) {
        m_size = ids.size();
        m_sortedIds = std::move(ids);
        m_sortedPlaces = std::move(places);
        return;
    }
    reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        set(ids[i], places[i]);
    }
}

const SlotIndex::Place* SlotIndex::find(qint64 id) const
{
    return const_cast<SlotIndex*>(this)->find(id);
}

SlotIndex::Place* SlotIndex::find(qint64 id)
{
    const std::ptrdiff_t sorted = sortedIndexOf(id);
    if (sorted >= 0) {
        Place& place = m_sortedPlaces[std::size_t(sorted)];
        return place.slot >= 0 ? &place : nullptr;
    }
    const std::size_t index = indexOf(id);
    return index == NotFound ? nullptr : &m_buckets[index].place;
}

const SlotIndex::Place* SlotIndex::findAscending(qint64 id, std::size_t* cursor) const
{
    const std::size_t count = m_sortedIds.size();
    std::size_t low = std::min(*cursor, count);
    // The ids are distinct integers, so id lies at most its distance from
    // the id at low further on: the place to look when the ids run without
    // gaps, and a bound for the search otherwise.
    std::size_t bound = count;
    if (low < count && m_sortedIds[low] < id) {
        const quint64 distance = quint64(id) - quint64(m_sortedIds[low]);
        bound = distance < count - low ? low + std::size_t(distance) : count;
    }
    std::size_t high = low;
    if (bound < count && m_sortedIds[bound] == id) {
        low = high = bound;
    }
    for (std::size_t step = 1; high < bound && m_sortedIds[high] < id; step *= 2) {
        low = high + 1;
        high = std::min(bound, high + step);
    }
    const auto found = std::lower_bound(m_sortedIds.begin() + std::ptrdiff_t(low),
                                        m_sortedIds.begin() + std::ptrdiff_t(high), id);
    // high is the first id not below id, or the bound (whose id is not below
    // id either), or the end; found lies within [low, high] and is where the
    // next, larger id starts its search.
    *cursor = std::size_t(found - m_sortedIds.begin());
    if (found != m_sortedIds.end() && *found == id) {
        const Place& place = m_sortedPlaces[*cursor];
        return place.slot >= 0 ? &place : nullptr;
    }
    const std::size_t index = indexOf(id);
    return index == NotFound ? nullptr : &m_buckets[index].place;
}

void SlotIndex::set(qint64 id, const Place& place)
{
    Q_ASSERT(place.slot >= 0);
    // An id of the sorted arrays never goes to the hash table, also after
    // its removal: a lookup that finds it there stops there.
    const std::ptrdiff_t sorted = sortedIndexOf(id);
    if (sorted >= 0) {
        Place& stored = m_sortedPlaces[std::size_t(sorted)];
        if (stored.slot < 0) {
            ++m_size;
        }
        stored = place;
        return;
    }
    insertHashed(id, place);
}

void SlotIndex::insertHashed(qint64 id, const Place& place)
{
    if (m_buckets.empty() || tooFull(m_hashed + 1, m_buckets.size())) {
        rehash(m_buckets.empty() ? MinCapacity : m_buckets.size() * 2);
    }
    const std::size_t mask = m_buckets.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
        Bucket& bucket = m_buckets[i];
        if (bucket.place.slot < 0) {
            bucket = Bucket{id, place};
            ++m_hashed;
            ++m_size;
            return;
        }
        if (bucket.id == id) {
            bucket.place = place;
            return;
        }
    }
}

bool SlotIndex::erase(qint64 id)
{
    const std::ptrdiff_t sorted = sortedIndexOf(id);
    if (sorted >= 0) {
        Place& stored = m_sortedPlaces[std::size_t(sorted)];
        if (stored.slot < 0) {
            return false;
        }
        stored = EmptyPlace;
        --m_size;
        return true;
    }
    std::size_t hole = indexOf(id);
    if (hole == NotFound) {
        return false;
    }
    m_buckets[hole].place = EmptyPlace;
    --m_hashed;
    --m_size;
    // Every later entry of the run that may sit in the hole moves back into
    // it, so that no lookup stops early at the gap.
    const std::size_t mask = m_buckets.size() - 1;
    for (std::size_t i = (hole + 1) & mask; m_buckets[i].place.slot >= 0; i = (i + 1) & mask) {
        const std::size_t probes = (i - home(m_buckets[i].id)) & mask;
        if (probes >= ((i - hole) & mask)) {
            m_buckets[hole] = m_buckets[i];
            m_buckets[i].place = EmptyPlace;
            hole = i;
        }
    }
    return true;
}

std::ptrdiff_t SlotIndex::sortedIndexOf(qint64 id) const
{
    const auto found = std::lower_bound(m_sortedIds.begin(), m_sortedIds.end(), id);
    if (found == m_sortedIds.end() || *found != id) {
        return -1;
    }
    return found - m_sortedIds.begin();
}

std::size_t SlotIndex::home(qint64 id) const
{
    // Fibonacci hashing: dense ids spread evenly over the buckets.
    return static_cast<std::size_t>((quint64(id) * 0x9E3779B97F4A7C15ULL) >> m_shift);
}

std::size_t SlotIndex::indexOf(qint64 id) const
{
    if (m_hashed == 0) {
        return NotFound;
    }
    const std::size_t mask = m_buckets.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
        const Bucket& bucket = m_buckets[i];
        if (bucket.place.slot < 0) {
            return NotFound;
        }
        if (bucket.id == id) {
            return i;
        }
    }
}

void SlotIndex::rehash(std::size_t capacity)
{
    std::vector<Bucket> old(capacity, Bucket{0, EmptyPlace});
    old.swap(m_buckets);
    m_shift = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) {
        --m_shift;
    }
    const std::size_t mask = capacity - 1;
    for (const Bucket& bucket : old) {
        if (bucket.place.slot < 0) {
            continue;
        }
        std::size_t i = home(bucket.id);
        while (m_buckets[i].place.slot >= 0) {
            i = (i + 1) & mask;
        }
        m_buckets[i] = bucket;
    }
}
