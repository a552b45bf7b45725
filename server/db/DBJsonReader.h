#pragma once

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
    explicit DBJsonReader(std::string_view text) : mText(text) {}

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
    bool parseBareWord(std::string_view& out);
    bool parseNumber(DBValue& out);
    // The end of the number at `pos` read the short way into `value`, or 0
    // when it needs the general conversion.
    size_t quickNumber(size_t pos, double& value) const;
    void skipSpace();
    bool fail(const char* what);

    std::string_view mText;
    size_t mPos = 0;
    std::string mError;
    // The members and elements of the containers being read, innermost
    // last: each container takes its own in one piece when it closes, so
    // it is sized once instead of growing member by member.
    std::vector<DBMemberList::Entry> mMemberStack;
    std::vector<DBValue> mElementStack;
    std::string mScratch;
};
