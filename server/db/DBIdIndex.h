#pragma once

#include "core/QXIdIndex.h"
#include "server/db/DBSlotIndex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class DBValue;

// The documents of one collection by their "_id", kept through every change
// of the collection, so that a query by "_id", a removal and the check of a
// generated id cost the same whatever the collection holds.
//
// Every "_id" a query can match is indexed: texts by their bytes, booleans
// by their value, numbers by the stretch of width 2^-16 they fall in. Two
// numbers match when they differ by less than 0.00001, less than that
// width, so the numbers a query's number matches lie in its own stretch or
// in one of the two beside it: a query looks in those three and the store
// checks each document found against the query as a visit would. A null,
// an array or an object matches nothing, and is not indexed.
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

    // Whether a live document of the collection has this text as "_id".
    bool contains(std::string_view id, const DBValue& collection) const;
    // The slots, ascending, of the live documents whose "_id" may equal
    // `id` as a query compares them: every one that does, and for a
    // number, others of its stretches too (the caller checks).
    void slotsOf(const DBValue& id, const DBValue& collection, std::vector<size_t>& slots) const;

    // The collection's last slot was appended.
    void appended(const DBValue& collection);
    // The live document in `slot` is to be replaced by `after`.
    void replacing(size_t slot, const DBValue& before, const DBValue& after);
    // The live documents in the slots are to be removed, their slots left
    // as holes.
    void removing(const std::vector<size_t>& slots);

private:
    // 0: the document has no "_id" a query can match.
    static uint64_t hashOf(const DBValue& document);
    static uint64_t hashOfId(const DBValue& id);
    static uint64_t hashOf(std::string_view id);
    static uint64_t hashOfStretch(double stretch);
    // The stretch a number falls in (NaN, which equals nothing, has none).
    static bool stretchOf(double number, double& stretch);
    void enter(uint32_t slot, uint64_t hash);
    void leave(uint32_t slot);
    // Whether the slot's document has this text as "_id" (a hash shared
    // by chance is told apart).
    bool hasTextId(uint32_t slot, const DBValue& collection, std::string_view text) const;

    QXIdIndex mTable;
    // Per slot: the hash of its document's "_id" (0 for none, or a hole).
    std::vector<uint64_t> mHashes;
    DBSlotIndex mSlots{0};
};
