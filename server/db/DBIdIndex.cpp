#include "server/db/DBIdIndex.h"

#include "core/QXKeyedHash.h"
#include "server/db/DBValue.h"

#include <algorithm>

DBIdIndex::DBIdIndex(const DBValue& collection)
{
    const DBValue::Elements& documents = collection.elements();
    mHashes.reserve(documents.size());
    for (const DBValue& document : documents)
        mHashes.push_back(hashOf(document));
    auto hashOfSlot = [this](uint32_t slot) { return static_cast<size_t>(mHashes[slot]); };
    mTable.reserve(documents.size(), hashOfSlot);
    for (size_t slot = 0; slot < mHashes.size(); ++slot)
        if (mHashes[slot] != 0)
            mTable.insert(static_cast<size_t>(mHashes[slot]), static_cast<uint32_t>(slot), hashOfSlot);
    mSlots = DBSlotIndex(documents.size());
}

uint64_t DBIdIndex::hashOf(std::string_view id)
{
    // Never 0, which marks a document without an id.
    return QXKeyedHash::of(id) | 1u;
}

uint64_t DBIdIndex::hashOf(const DBValue& document)
{
    const DBValue* id = document.type() == DBValue::Object ? document.member("_id") : nullptr;
    return id && id->type() == DBValue::String ? hashOf(id->text()) : 0;
}

std::string_view DBIdIndex::idAt(uint32_t slot, const DBValue& collection) const
{
    const DBValue::Elements& documents = collection.elements();
    if (slot >= documents.size() || documents[slot].type() != DBValue::Object)
        return std::string_view();
    const DBValue* id = documents[slot].member("_id");
    return id ? id->text() : std::string_view();
}

void DBIdIndex::enter(uint32_t slot, uint64_t hash)
{
    mHashes[slot] = hash;
    if (hash != 0)
        mTable.insert(static_cast<size_t>(hash), slot, [this](uint32_t s) { return static_cast<size_t>(mHashes[s]); });
}

void DBIdIndex::leave(uint32_t slot)
{
    if (mHashes[slot] != 0)
        mTable.erase(static_cast<size_t>(mHashes[slot]), slot,
                     [this](uint32_t s) { return static_cast<size_t>(mHashes[s]); });
    mHashes[slot] = 0;
}

bool DBIdIndex::contains(std::string_view id, const DBValue& collection) const
{
    const uint64_t hash = hashOf(id);
    return mTable.find(static_cast<size_t>(hash), [&](uint32_t slot) {
        return mHashes[slot] == hash && idAt(slot, collection) == id;
    }) != QXIdIndex::kNone;
}

void DBIdIndex::slotsOf(std::string_view id, const DBValue& collection, std::vector<size_t>& slots) const
{
    slots.clear();
    const uint64_t hash = hashOf(id);
    // Every slot of the id lies in the probe run: each is taken, and the
    // run is followed to its end.
    mTable.find(static_cast<size_t>(hash), [&](uint32_t slot) {
        if (mHashes[slot] == hash && idAt(slot, collection) == id)
            slots.push_back(slot);
        return false;
    });
    if (slots.size() > 1)
        std::sort(slots.begin(), slots.end());
}

void DBIdIndex::appended(const DBValue& collection)
{
    const uint32_t slot = static_cast<uint32_t>(mHashes.size());
    mHashes.push_back(0);
    mSlots.append();
    enter(slot, hashOf(collection.elements().back()));
}

void DBIdIndex::replacing(size_t slot, const DBValue& before, const DBValue& after)
{
    const uint64_t was = hashOf(before);
    const uint64_t will = hashOf(after);
    if (was == 0 && will == 0)
        return;
    leave(static_cast<uint32_t>(slot));
    enter(static_cast<uint32_t>(slot), will);
}

void DBIdIndex::removing(const std::vector<size_t>& slots)
{
    for (size_t slot : slots) {
        leave(static_cast<uint32_t>(slot));
        mSlots.remove(slot);
    }
}
