#include "server/db/DBIdIndex.h"

#include "core/QXKeyedHash.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// The width of a number's stretch: a power of two, so a number's stretch is
// exact, and wider than the 0.00001 two matching numbers may differ by.
constexpr double kStretchesPerUnit = 65536.0;
static_assert(1.0 / kStretchesPerUnit > 0.00001, "matching numbers must lie in neighbouring stretches");

constexpr uint64_t kTrueHash = 0x5bd1e9955bd1e995ULL | 1u;
constexpr uint64_t kFalseHash = 0x27d4eb2f165667c5ULL | 1u;

}  // namespace

bool DBIdIndex::stretchOf(double number, double& stretch)
{
    if (std::isnan(number))
        return false;
    // Multiplying by a power of two is exact (an infinity stays one, as
    // does a number so large it overflows; those equal only themselves or
    // share their stretch). Adding 0 makes -0 the stretch of +0.
    stretch = std::floor(number * kStretchesPerUnit) + 0.0;
    return true;
}

uint64_t DBIdIndex::hashOfStretch(double stretch)
{
    // Keyed as text ids are: numbers a file or a player chooses cannot be
    // aimed at one run of slots either.
    char bytes[sizeof stretch];
    std::memcpy(bytes, &stretch, sizeof bytes);
    return QXKeyedHash::of(std::string_view(bytes, sizeof bytes)) | 1u;
}

uint64_t DBIdIndex::hashOfId(const DBValue& id)
{
    switch (id.type()) {
    case DBValue::String:
        return hashOf(id.text());
    case DBValue::Boolean:
        return id.flag() ? kTrueHash : kFalseHash;
    case DBValue::Number: {
        double stretch = 0;
        return stretchOf(id.number(), stretch) ? hashOfStretch(stretch) : 0;
    }
    default:
        return 0;
    }
}

uint64_t DBIdIndex::hashOf(const DBValue& document)
{
    const DBValue* id = document.type() == DBValue::Object ? document.member("_id") : nullptr;
    return id ? hashOfId(*id) : 0;
}

bool DBIdIndex::hasTextId(uint32_t slot, const DBValue& collection, std::string_view text) const
{
    const DBValue::Elements& documents = collection.elements();
    if (slot >= documents.size())
        return false;
    const DBValue* id = documents[slot].member("_id");
    return id && id->type() == DBValue::String && id->text() == text;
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
        return mHashes[slot] == hash && hasTextId(slot, collection, id);
    }) != QXIdIndex::kNone;
}

void DBIdIndex::slotsOf(const DBValue& id, const DBValue& collection, std::vector<size_t>& slots) const
{
    slots.clear();
    uint64_t hashes[3] = {};
    size_t count = 0;
    if (id.type() == DBValue::Number) {
        double stretch = 0;
        if (stretchOf(id.number(), stretch)) {
            // Past 2^53 a stretch's neighbours round to itself (numbers
            // there are whole and equal only themselves): each hash once.
            for (double near : {stretch - 1.0, stretch, stretch + 1.0}) {
                const uint64_t hash = hashOfStretch(near);
                if (std::find(hashes, hashes + count, hash) == hashes + count)
                    hashes[count++] = hash;
            }
        }
    } else if (const uint64_t hash = hashOfId(id)) {
        hashes[count++] = hash;
    }
    const bool text = id.type() == DBValue::String;
    for (size_t h = 0; h < count; ++h) {
        const uint64_t hash = hashes[h];
        // Every slot of the hash lies in its probe run: each is taken, and
        // the run is followed to its end.
        mTable.find(static_cast<size_t>(hash), [&](uint32_t slot) {
            if (mHashes[slot] == hash && (!text || hasTextId(slot, collection, id.text())))
                slots.push_back(slot);
            return false;
        });
    }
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
