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
    // Holds nothing and takes no keys.
    FlatIdHash() = default;
    // Room for count keys; it does not grow beyond.
    explicit FlatIdHash(size_t count);

    // The value stored for key, or -1.
    int value(qint64 key) const;
    // Stores value under key unless the key is present; returns the value
    // that is stored under key afterwards. At most count keys.
    int insert(qint64 key, int value);

private:
    size_t slot(qint64 key) const;

    std::vector<qint64> m_keys;
    std::vector<int> m_values; // -1: empty slot
    size_t m_mask = 0;
};
