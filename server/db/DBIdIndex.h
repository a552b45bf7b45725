#pragma once

#include "core/QXIdIndex.h"
#include "server/db/DBSlotIndex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class DBValue;

// The documents of one collection by their string "_id", kept through every
// change of the collection, so that a query by "_id", a removal and the
// check of a generated id cost the same whatever the collection holds.
//
// The index works on the slots of the collection's list. A removal leaves
// its slot empty (a hole) instead of moving every later document up; the
// place of a document among the live ones, which the journal records, is
// the count of live slots before its slot (a Fenwick tree: log n). The
// store closes the holes up in one pass once they outnumber the live
// documents (spread over the removals that made them), and before anything
// reads the list whole. The hash table holds slots only (the ids stay in
// the documents) with the hash of each slot's id beside it: about twenty
// bytes a document.
class DBIdIndex {
public:
    // Over a collection (an array) without holes.
    explicit DBIdIndex(const DBValue& collection);

    size_t size() const { return mTable.size(); }
    size_t live() const { return mSlots.live(); }
    size_t slots() const { return mSlots.slots(); }
    size_t holes() const { return mSlots.slots() - mSlots.live(); }
    bool isLive(size_t slot) const { return mSlots.isLive(slot); }
    // The place among the live documents of a live slot, and back.
    size_t placeOf(size_t slot) const { return mSlots.placeOf(slot); }
    size_t slotAt(size_t place) const { return mSlots.slotAt(place); }

    // Whether a live document of the collection has this "_id".
    bool contains(std::string_view id, const DBValue& collection) const;
    // The slots of the live documents whose "_id" is this text, ascending.
    void slotsOf(std::string_view id, const DBValue& collection, std::vector<size_t>& slots) const;

    // The collection's last slot was appended.
    void appended(const DBValue& collection);
    // The live document in `slot` is to be replaced by `after`.
    void replacing(size_t slot, const DBValue& before, const DBValue& after);
    // The live documents in the slots are to be removed, their slots left
    // as holes.
    void removing(const std::vector<size_t>& slots);

private:
    // 0: the document has no string "_id".
    static uint64_t hashOf(const DBValue& document);
    static uint64_t hashOf(std::string_view id);
    void enter(uint32_t slot, uint64_t hash);
    void leave(uint32_t slot);
    std::string_view idAt(uint32_t slot, const DBValue& collection) const;

    QXIdIndex mTable;
    // Per slot: the hash of its document's "_id" (0 for none, or a hole).
    std::vector<uint64_t> mHashes;
    DBSlotIndex mSlots{0};
};
