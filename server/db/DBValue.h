#pragma once

#include "server/db/DBMemberList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One node of a document tree. A node owns its elements and members, so a
// document removed from a database goes with its whole subtree, and nothing
// else may keep a pointer into a tree that a later change can free.
class DBValue {
public:
    enum Type : int32_t {
        Null = 0,
        Number = 1,
        String = 2,
        Boolean = 3,
        Array = 4,
        Object = 5,
    };

    using Ptr = std::unique_ptr<DBValue>;

    DBValue() = default;
    explicit DBValue(Type t) : type(t) {}

    static Ptr makeNumber(double v);
    static Ptr makeString(std::string v);
    static Ptr makeBoolean(bool v);
    static Ptr makeArray() { return std::make_unique<DBValue>(Array); }
    static Ptr makeObject() { return std::make_unique<DBValue>(Object); }

    // First insertion wins: a key already present keeps its member and the
    // new value is dropped. Answers whether the value was inserted.
    bool insertMember(std::string key, Ptr value);
    const DBValue* member(const std::string& key) const;
    DBValue* member(const std::string& key);

    // A deep copy, so that one document never sits in two places of a tree.
    Ptr clone() const;
    // Same kinds and values throughout (numbers compared exactly, NaN equal
    // to NaN); for tests and tools.
    bool deepEquals(const DBValue& other) const;

    // The flag sits beside the type so that a node stays small enough for
    // the allocator's fast bins: a large tree is mostly nodes.
    Type type = Null;
    bool flag = false;
    double number = 0.0;
    std::string text;
    std::vector<Ptr> elements;
    DBMemberList members;
};

// Trees deeper than this are refused by the readers, the writer and the
// script conversion: it bounds recursion, and a cyclic script table hits it.
constexpr int kDBMaxDepth = 256;
