#pragma once

#include "server/db/DBText.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DBValue;

// The members of an object, kept in one vector sorted by key (unsigned bytes,
// a shorter prefix first), which is also the order they are written in. A
// flat vector instead of a tree: one block per object instead of one per
// member, and writing walks it in address order.
class DBMemberList {
public:
    // The key and the value sit in the entry itself: one block holds the
    // whole object, short keys included.
    using Entry = std::pair<DBText, DBValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    DBMemberList();
    ~DBMemberList();
    DBMemberList(DBMemberList&&) noexcept;
    DBMemberList& operator=(DBMemberList&&) noexcept;

    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }

    const DBValue* find(std::string_view key) const;
    DBValue* find(std::string_view key);
    // First insertion wins: a key already present keeps its value and the
    // new one is dropped. Answers whether the value was inserted.
    bool insert(std::string_view key, DBValue value);
    // Answers whether the key was present.
    bool erase(std::string_view key);
    void clear();
    void reserve(size_t n);

    // Moves the entries of [first, last) in, in any order, as if inserted one
    // by one in that order (so the first of equal keys wins, and keys already
    // present keep their values). Sorted input with keys past the last one
    // present is appended without a search; anything else is sorted once,
    // so a large object read or converted out of order costs n log n, not n².
    void insertAll(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);

private:
    std::vector<Entry>::iterator lowerBound(std::string_view key);
    std::vector<Entry>::const_iterator lowerBound(std::string_view key) const;

    std::vector<Entry> mEntries;
};
