#pragma once

#include <QtGlobal>

#include <vector>

// A compact map from 64-bit keys to non-negative 32-bit values for the graph
// builder: open addressing with linear probing in two flat arrays, sized once
// for the number of keys it will hold, so a million ids cost 24 MB and no
// allocation per entry.
class FlatIdHash
{
public:
    FlatIdHash() = default;
    // Room for at least count keys without growing.
    explicit FlatIdHash(size_t count);

    // The value stored for key, or -1.
    int value(qint64 key) const;
    // Stores value under key unless the key is present; returns the value
    // that is stored under key afterwards.
    int insert(qint64 key, int value);

    size_t size() const { return m_size; }

private:
    size_t slot(qint64 key) const;
    void grow();

    std::vector<qint64> m_keys;
    std::vector<int> m_values; // -1: empty slot
    size_t m_mask = 0;
    size_t m_size = 0;
};
