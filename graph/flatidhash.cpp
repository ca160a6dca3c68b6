/*
 * Lookup and insertion share one linear probe, and the value array alone tells taken slots from
 * empty ones.
 */
#include "graph/flatidhash.h"

namespace {

size_t capacityFor(size_t count)
{
    // At most half full, so probe runs stay short.
    size_t capacity = 16;
    // For 100 keys, 16 doubles up to 256; a power of two lets m_mask wrap indices.
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

// Spreads ids that are mostly consecutive over the whole table.
quint64 mixed(qint64 key)
{
    quint64 h = quint64(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

FlatIdHash::FlatIdHash(size_t count)
    : m_keys(capacityFor(count))
    , m_values(m_keys.size(), -1)
    , m_mask(m_keys.size() - 1)
{}

size_t FlatIdHash::slot(qint64 key) const
{
    size_t i = size_t(mixed(key)) & m_mask;
    // Ends at the key or at an empty slot, which exists while at most count keys are stored.
    while (m_values[i] >= 0 && m_keys[i] != key)
        i = (i + 1) & m_mask;
    return i;
}

int FlatIdHash::value(qint64 key) const
{
    // A default-built table has no slots for slot() to read.
    if (m_values.empty())
        return -1;
    return m_values[slot(key)];
}

int FlatIdHash::insert(qint64 key, int value)
{
    const size_t i = slot(key);
    if (m_values[i] >= 0)
        return m_values[i];
    m_keys[i] = key;
    m_values[i] = value;
    return value;
}
