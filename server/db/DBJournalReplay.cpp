/*
 * Replays journal records onto a tree in memory, keeping the load budget in step with what the
 * tree gains and loses. A removal only empties its slot and marks it dead in mRemovals, so from
 * then on a place counts live documents while a slot counts entries of the array; slotOf()
 * translates between the two. finish() squeezes the dead slots out, and until it has run the
 * arrays still hold emptied entries. A refused record is not rolled back.
 */
#include "server/db/DBJournalReplay.h"

#include "server/db/DBFootprint.h"
#include "server/db/DBJournalRecord.h"
#include "server/db/DBJsonReader.h"

#include <algorithm>

// Reading charges the document's tree to mBudget, so a caller that does not keep the result must
// give that charge back.
bool DBJournalReplay::parse(std::string_view text, DBValue& out, std::string& error)
{
    DBJsonReader reader(text, &mBudget);
    DBValue::Ptr document = reader.parseDocument();
    if (!document) {
        error = "a document of the journal does not read: " + reader.error();
        return false;
    }
    out = std::move(*document);
    return true;
}

DBValue* DBJournalReplay::collection(std::string_view name, bool make, std::string& error)
{
    DBValue* docs = mRoot.member(name);
    if (docs && docs->type() == DBValue::Array)
        return docs;
    // A member of this name that is no array is refused even when `make` is set, so it is not
    // overwritten.
    if (docs || !make) {
        error = "the journal changes a collection the database does not hold";
        return nullptr;
    }
    const size_t members = mRoot.members().size();
    // Only the growth of the member table and the name are charged, and before the insertion, so a
    // spent budget leaves the tree without the new member.
    if (!mBudget.take(DBFootprint::members(members + 1) - DBFootprint::members(members) + DBFootprint::text(name))) {
        error = "the database is larger than its load budget";
        return nullptr;
    }
    mRoot.insertMember(name, DBValue(DBValue::Array));
    return mRoot.member(name);
}

bool DBJournalReplay::slotOf(std::string_view name, const DBValue& docs, uint64_t place, size_t& slot) const
{
    auto removals = mRemovals.find(name);
    if (removals == mRemovals.end()) {
        if (place >= docs.elements().size())
            return false;
        slot = static_cast<size_t>(place);
        return true;
    }
    // Once there are removals the array's size counts dead slots too, so the end is the number of
    // live ones. With slots 1 and 3 of five dead, places 0, 1 and 2 are slots 0, 2 and 4.
    if (place >= removals->second.slots.live())
        return false;
    slot = removals->second.slots.slotAt(static_cast<size_t>(place));
    return true;
}

bool DBJournalReplay::apply(const DBJournalRecord& record, std::string& error)
{
    switch (record.kind) {
    case DBJournalRecord::Folded:
        return true;
    case DBJournalRecord::Append: {
        DBValue* docs = collection(record.collection, true, error);
        if (!docs)
            return false;
        DBValue document;
        if (!parse(record.document, document, error))
            return false;
        const size_t n = docs->elements().size();
        if (!mBudget.take(DBFootprint::elements(n + 1) - DBFootprint::elements(n))) {
            error = "the database is larger than its load budget";
            return false;
        }
        docs->elements().push_back(std::move(document));
        // An existing index must have one slot for each array entry, so the new document is
        // entered there as well.
        auto removals = mRemovals.find(record.collection);
        if (removals != mRemovals.end())
            removals->second.slots.append();
        return true;
    }
    case DBJournalRecord::Replace: {
        DBValue* docs = collection(record.collection, false, error);
        if (!docs)
            return false;
        DBValue document;
        if (!parse(record.document, document, error))
            return false;
        for (const DBJournalRecord::Place& place : record.places) {
            size_t slot = 0;
            if (!slotOf(record.collection, *docs, place.index, slot)) {
                error = "the journal replaces a document past the collection's end";
                return false;
            }
            DBValue copy = document.clone();
            if (!place.id.empty())
                copy.insertMember("_id", DBValue::ofString(place.id));
            DBValue& target = docs->elements()[slot];
            // The copy is charged before the old document is given back, so for a moment the
            // budget needs room for both.
            if (!mBudget.take(DBFootprint::of(copy))) {
                error = "the database is larger than its load budget";
                return false;
            }
            mBudget.give(DBFootprint::of(target));
            target = std::move(copy);
        }
        // The parsed original is not kept: each place holds its own copy.
        mBudget.give(DBFootprint::of(document));
        return true;
    }
    case DBJournalRecord::Remove: {
        DBValue* docs = collection(record.collection, false, error);
        if (!docs)
            return false;
        auto removals = mRemovals.find(record.collection);
        if (removals == mRemovals.end())
            removals =
                mRemovals.emplace(std::string(record.collection), Removals{DBSlotIndex(docs->elements().size())}).first;
        DBSlotIndex& slots = removals->second.slots;
        // From the last place back, so the places before stay as they were.
        for (auto place = record.places.rbegin(); place != record.places.rend(); ++place) {
            // Walking backwards, the next entry is the place before this one and must be smaller:
            // unsorted or repeated places, such as 2, 2, are refused.
            if (place->index >= slots.live() ||
                (std::next(place) != record.places.rend() && std::next(place)->index >= place->index)) {
                error = "the journal removes a document past the collection's end";
                return false;
            }
            const size_t slot = slots.slotAt(static_cast<size_t>(place->index));
            mBudget.give(DBFootprint::of(docs->elements()[slot]));
            // The value goes now but its entry stays, so the numbers of the slots behind it do not
            // shift.
            docs->elements()[slot] = DBValue();
            slots.remove(slot);
        }
        if (slots.live() == 0) {
            // As the store does: a collection goes with its last document.
            mBudget.give(DBFootprint::elements(docs->elements().size()));
            mRoot.members().erase(record.collection);
            // A later Append may make the collection anew; an index left here would then describe
            // the old array.
            mRemovals.erase(removals);
        }
        return true;
    }
    }
    error = "unknown journal record";
    return false;
}

void DBJournalReplay::finish()
{
    for (auto& [name, removals] : mRemovals) {
        DBValue* docs = mRoot.member(name);
        if (!docs || docs->type() != DBValue::Array)
            continue;
        DBValue::Elements& elements = docs->elements();
        // Live entries move down in order: with slots 1 and 3 of five dead, slots 2 and 4 move to
        // 1 and 2, and `kept` ends at 3.
        size_t kept = 0;
        for (size_t slot = 0; slot < elements.size(); ++slot)
            if (removals.slots.isLive(slot))
                elements[kept++] = std::move(elements[slot]);
        // Only the shrinking of the array is given back, as the documents were given back when
        // removed. This comes before the erase, which changes the size it is computed from.
        mBudget.give(DBFootprint::elements(elements.size()) - DBFootprint::elements(kept));
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end());
    }
    mRemovals.clear();
}
