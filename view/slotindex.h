#pragma once

#include "view/uninitializedallocator.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Where the items of a CellSlots table sit, by item id. Items given all at
// once in ascending id order (as a layer takes a whole graph) stay in two
// sorted arrays, found by binary search: filling them writes memory in
// order. Every other item lives in a hash table with open addressing
// (linear probing, removal by shifting the following entries back) in one
// flat array. No node per item either way. Plain code.
class SlotIndex
{
public:
    struct Place
    {
        int slot;
        // Index of the cell, or -1 for the tail.
        int cell;
        qint64 key;
    };

    // Arrays that a caller fills completely after sizing them.
    using IdArray = std::vector<qint64, UninitializedAllocator<qint64>>;
    using PlaceArray = std::vector<Place, UninitializedAllocator<Place>>;

    std::size_t size() const { return m_size; }
    // Makes room for count entries at once.
    void reserve(std::size_t count);
    // Empties the table and gives its memory back.
    void clear();

    const Place* find(qint64 id) const;
    Place* find(qint64 id);
    // As find(), for ids asked for in ascending order: cursor (0 before the
    // first id) keeps the place reached in the sorted arrays, and each search
    // gallops on from there, so ids that lie close together cost a few steps
    // each instead of a search over all items.
    const Place* findAscending(qint64 id, std::size_t* cursor) const;
    // Replaces every entry by ids[i] at places[i]; ids are unique.
    void assign(IdArray ids, PlaceArray places);
    // Adds the id, or gives it a new place. place.slot must not be negative.
    void set(qint64 id, const Place& place);
    // Returns false when the id was not there.
    bool erase(qint64 id);

    // Calls f(id, place) for every entry, in no particular order.
    template <typename F>
    void forEach(F&& f) const
    {
        for (std::size_t i = 0; i < m_sortedIds.size(); ++i) {
            if (m_sortedPlaces[i].slot >= 0) {
                f(m_sortedIds[i], m_sortedPlaces[i]);
            }
        }
        for (const Bucket& bucket : m_buckets) {
            if (bucket.place.slot >= 0) {
                f(bucket.id, bucket.place);
            }
        }
    }

private:
    struct Bucket
    {
        qint64 id;
        // slot < 0: an empty bucket.
        Place place;
    };

    // The index into the sorted arrays, also of a removed entry; -1 when
    // the id is not there.
    std::ptrdiff_t sortedIndexOf(qint64 id) const;
    std::size_t home(qint64 id) const;
    std::size_t indexOf(qint64 id) const;
    void insertHashed(qint64 id, const Place& place);
    void rehash(std::size_t capacity);

    // Ascending; a removed entry keeps its id with a place of slot -1.
    IdArray m_sortedIds;
    PlaceArray m_sortedPlaces;
    std::vector<Bucket> m_buckets;
    // Entries in m_buckets.
    std::size_t m_hashed = 0;
    // Entries in all.
    std::size_t m_size = 0;
    // The bucket count is 2^(64 - m_shift).
    int m_shift = 64;
};
