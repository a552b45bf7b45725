#pragma once

#include "server/db/DBMemberList.h"
#include "server/db/DBText.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// One node of a document tree, held by value: an array's elements and an
// object's members sit in one block per container rather than one block per
// node, so reading, writing and freeing a large tree touches memory in order
// and calls the allocator a few times per container instead of once per
// value. A value owns its elements and members, so a document removed from a
// database goes with its whole subtree; values are moved, never copied (use
// clone()), so one document never sits in two places of a tree.
class DBValue {
public:
    enum Type : uint8_t {
        Null = 0,
        Number = 1,
        String = 2,
        Boolean = 3,
        Array = 4,
        Object = 5,
    };

    using Ptr = std::unique_ptr<DBValue>;
    using Elements = std::vector<DBValue>;

    DBValue() noexcept : mNumber(0.0), mType(Null) {}
    // An empty value of the kind (zero, "", false, [], {}); an unknown kind
    // gives null.
    explicit DBValue(Type t);
    // Scalars are handled here, inline: most values of a large tree are
    // numbers and flags, and freeing or moving them should cost no call.
    ~DBValue()
    {
        if (mType == String)
            mText.~DBText();
        else if (holdsBlock(mType))
            destroy();
    }
    // The source becomes null (a scalar keeps its value).
    DBValue(DBValue&& other) noexcept : mNumber(0.0), mType(other.mType)
    {
        if (mType == Number)
            mNumber = other.mNumber;
        else if (mType == Boolean)
            mFlag = other.mFlag;
        else if (holdsBlock(mType))
            takeFrom(other);
    }
    DBValue& operator=(DBValue&& other) noexcept;
    DBValue(const DBValue&) = delete;
    DBValue& operator=(const DBValue&) = delete;

    static DBValue ofNumber(double v);
    static DBValue ofString(std::string_view v);
    static DBValue ofBoolean(bool v);
    static Ptr makeObject() { return std::make_unique<DBValue>(Object); }
    static Ptr makeArray() { return std::make_unique<DBValue>(Array); }

    // Make this value a scalar in place (what it held is freed).
    void setNumber(double v)
    {
        if (holdsBlock(mType))
            destroy();
        mType = Number;
        mNumber = v;
    }
    void setBoolean(bool v)
    {
        if (holdsBlock(mType))
            destroy();
        mType = Boolean;
        mFlag = v;
    }
    void setString(std::string_view v);
    // The same for text with 24 bytes readable from its start, built in
    // place (see DBText::Padded).
    void setString(std::string_view v, DBText::Padded padded)
    {
        if (holdsBlock(mType))
            destroy();
        mType = Null;
        new (&mText) DBText(v, padded);
        mType = String;
    }

    Type type() const { return mType; }
    // Reading a value as another kind gives that kind's empty value.
    double number() const { return mType == Number ? mNumber : 0.0; }
    bool flag() const { return mType == Boolean && mFlag; }
    std::string_view text() const { return mType == String ? mText.view() : std::string_view(); }
    // Whether 24 bytes are readable from the start of text() (see
    // DBText::isInline).
    bool textIsInline() const { return mType == String && mText.isInline(); }
    const Elements& elements() const;
    const DBMemberList& members() const;
    // Changing the elements of a non-array, or the members of a non-object,
    // throws std::logic_error: the value holds no such container.
    Elements& elements();
    DBMemberList& members();

    // First insertion wins: a key already present keeps its member and the
    // new value is dropped. Answers whether the value was inserted. Throws
    // std::logic_error on a non-object.
    bool insertMember(std::string_view key, DBValue value);
    // Null when absent or when this is not an object.
    const DBValue* member(std::string_view key) const;
    DBValue* member(std::string_view key);

    // A deep copy, so that one document never sits in two places of a tree.
    DBValue clone() const;
    // Same kinds and values throughout (numbers compared exactly, NaN equal
    // to NaN); for tests and tools.
    bool deepEquals(const DBValue& other) const;

private:
    static bool holdsBlock(Type t) { return t == String || t == Array || t == Object; }
    void destroy() noexcept;
    // Moves the text or container of `other` (which holds one) here and
    // leaves `other` null. Inline: readers and sorts move values by the
    // thousand.
    void takeFrom(DBValue& other) noexcept
    {
        mType = other.mType;
        if (mType == String)
            new (&mText) DBText(std::move(other.mText));
        else if (mType == Array)
            new (&mElements) Elements(std::move(other.mElements));
        else if (mType == Object)
            new (&mMembers) DBMemberList(std::move(other.mMembers));
        else
            return;
        // A container or text moved from holds no memory, so the source can
        // become null without running its destructor: the lists a reader or
        // a sort moves values out of then cost nothing to clear.
        other.mType = Null;
        other.mNumber = 0.0;
    }

    union {
        double mNumber;
        bool mFlag;
        DBText mText;
        Elements mElements;
        DBMemberList mMembers;
    };
    Type mType;
};

// Trees deeper than this are refused by the readers, the writer and the
// script conversion: it bounds recursion, and a cyclic script table hits it.
constexpr int kDBMaxDepth = 256;
// A document sits two levels down its database's tree (the root, then its
// collection): the levels a document may have, itself the first, for the
// database file to hold it.
constexpr int kDBMaxDocumentDepth = kDBMaxDepth - 2;
