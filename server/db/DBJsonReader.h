#pragma once

#include "server/db/DBLoadBudget.h"
#include "server/db/DBValue.h"

#include <string>
#include <string_view>
#include <vector>

// Reader of the escaped dialect the database writes now: standard JSON
// strings and numbers, plus unquoted keys, and Infinity, -Infinity and NaN
// as numbers. Unlike the old dialect it rejects malformed text, so a damaged
// file is reported instead of loading as a partial tree.
class DBJsonReader {
public:
    // With a budget, everything the tree and the reader's stacks take is
    // charged to it before it is allocated, and a text that would take more
    // fails with "the database is larger than its load budget".
    explicit DBJsonReader(std::string_view text, DBLoadBudget* budget = nullptr);
    ~DBJsonReader();
    DBJsonReader(const DBJsonReader&) = delete;
    DBJsonReader& operator=(const DBJsonReader&) = delete;

    // The text must hold one object, optionally surrounded by white space.
    DBValue::Ptr parseDocument();

    const std::string& error() const { return mError; }

private:
    bool parseValue(int depth, DBValue& out);
    bool parseObject(DBValue& object, int depth);
    bool parseArray(DBValue& array, int depth);
    // The text between the quotes, unescaped: a view into the source when
    // there is nothing to unescape, else into mScratch (valid until the next
    // string is read).
    bool parseString(std::string_view& out);
    // The rest of a string whose text from `first` to the current position
    // held no escape, where one now stands.
    bool parseEscapedString(size_t first, std::string_view& out);
    bool parseBareWord(std::string_view& out);
    bool parseNumber(DBValue& out);
    // The end of the number at `pos`, its value read the short way when
    // `exact`, else left to the general conversion; 0 when the text there is
    // not a plain number.
    size_t quickNumber(size_t pos, double& value, bool& exact) const;
    void skipSpace();
    // Whether a view parseString or parseBareWord gave has 24 bytes of the
    // source readable from its start (see DBText::Padded).
    bool paddedInSource(std::string_view view) const;
    bool fail(const char* what);
    // Charges the budget (when there is one); false, with the reader
    // failed, past it.
    bool charge(size_t bytes);
    // Room for one more entry on a stack, its growth charged first.
    template <typename Stack>
    bool roomOn(Stack& stack);

    std::string_view mText;
    size_t mPos = 0;
    std::string mError;
    // The members and elements of the containers being read, innermost
    // last: each container takes its own in one piece when it closes, so
    // it is sized once instead of growing member by member.
    std::vector<DBMemberList::Entry> mMemberStack;
    std::vector<DBValue> mElementStack;
    std::string mScratch;
    // Whether the last view read points into mText (else into mScratch).
    bool mViewInSource = false;
    DBLoadBudget* mBudget;
    // What the stacks' blocks hold of the budget, given back with them.
    size_t mStackCharge = 0;
};
