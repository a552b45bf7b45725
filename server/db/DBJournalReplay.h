#pragma once

#include "server/db/DBLoadBudget.h"
#include "server/db/DBSlotIndex.h"
#include "server/db/DBValue.h"

#include <map>
#include <string>

struct DBJournalRecord;

// Applies journal records to a database tree, in order, as the store made
// them: appends and replacements at their places, removals by place (the
// removed slots are emptied at once and the lists closed up once, at the
// end, so a long run of removals costs log n each). What the records add
// is charged to the load's budget and what they remove given back.
class DBJournalReplay {
public:
    DBJournalReplay(DBValue& root, DBLoadBudget& budget) : mRoot(root), mBudget(budget) {}

    // False, with the reason, for a record that does not fit the tree (a
    // place past the collection's end, a document that does not read, the
    // budget spent): the journal does not belong to this tree.
    bool apply(const DBJournalRecord& record, std::string& error);
    // Closes up the lists that lost entries; call once after the last record.
    void finish();

private:
    struct Removals {
        DBSlotIndex slots;
    };

    DBValue* collection(std::string_view name, bool make, std::string& error);
    // The slot of the live document at `place`, or false past the end.
    bool slotOf(std::string_view name, const DBValue& docs, uint64_t place, size_t& slot) const;
    bool parse(std::string_view text, DBValue& out, std::string& error);

    DBValue& mRoot;
    DBLoadBudget& mBudget;
    // Only collections a record removed from.
    std::map<std::string, Removals, std::less<>> mRemovals;
};
