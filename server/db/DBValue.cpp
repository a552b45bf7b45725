/*
 * Builds, reassigns, copies and compares the nodes of a document tree, each a type tag beside a
 * union. The tag tells which union member is alive, so a change of kind ends the old text or
 * container, constructs the new one in place and keeps the tag in step. Copying and comparing
 * recurse into the children, one level of calls per level of the tree. Reading a container from
 * the wrong kind gives an empty one, while asking to change it throws.
 */
#include "server/db/DBValue.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace {

// Handed out by reference for values of other kinds, so these two outlive the calls and stay const
// and empty.
const DBValue::Elements kNoElements;
const DBMemberList kNoMembers;

}  // namespace

DBValue::DBValue(Type t) : mNumber(0.0), mType(t)
{
    switch (t) {
    case Number:
        break;
    case String:
        new (&mText) DBText();
        break;
    case Boolean:
        mFlag = false;
        break;
    case Array:
        new (&mElements) Elements();
        break;
    case Object:
        new (&mMembers) DBMemberList();
        break;
    default:
        mType = Null;
        break;
    }
}

// Leaves mType as it was: a caller that keeps the value must give it a new kind before anything
// can destroy it again.
void DBValue::destroy() noexcept
{
    switch (mType) {
    case String:
        mText.~DBText();
        break;
    case Array:
        mElements.~Elements();
        break;
    case Object:
        mMembers.~DBMemberList();
        break;
    default:
        break;
    }
}

DBValue& DBValue::operator=(DBValue&& other) noexcept
{
    // Without this a self-move would destroy the text or container and then move from it.
    if (this == &other)
        return *this;
    if (holdsBlock(mType))
        destroy();
    mType = other.mType;
    if (mType == Number)
        mNumber = other.mNumber;
    else if (mType == Boolean)
        mFlag = other.mFlag;
    else if (holdsBlock(mType))
        takeFrom(other);
    else
        mNumber = 0.0;
    return *this;
}

DBValue DBValue::ofNumber(double v)
{
    DBValue value;
    value.mType = Number;
    value.mNumber = v;
    return value;
}

DBValue DBValue::ofString(std::string_view v)
{
    DBValue value;
    // The tag is set only once the text exists: should building it throw, the value is still Null
    // and its destructor leaves the text alone.
    new (&value.mText) DBText(v);
    value.mType = String;
    return value;
}

DBValue DBValue::ofBoolean(bool v)
{
    DBValue value;
    value.mType = Boolean;
    value.mFlag = v;
    return value;
}

void DBValue::setString(std::string_view v)
{
    // Built before the old content is freed, so v may point into this value's own text, and a
    // throw here leaves the value unchanged.
    DBText text(v);
    if (holdsBlock(mType))
        destroy();
    new (&mText) DBText(std::move(text));
    mType = String;
}

const DBValue::Elements& DBValue::elements() const
{
    return mType == Array ? mElements : kNoElements;
}

const DBMemberList& DBValue::members() const
{
    return mType == Object ? mMembers : kNoMembers;
}

DBValue::Elements& DBValue::elements()
{
    if (mType != Array)
        throw std::logic_error("the value is not an array");
    return mElements;
}

DBMemberList& DBValue::members()
{
    if (mType != Object)
        throw std::logic_error("the value is not an object");
    return mMembers;
}

bool DBValue::insertMember(std::string_view key, DBValue value)
{
    return members().insert(key, std::move(value));
}

const DBValue* DBValue::member(std::string_view key) const
{
    return mType == Object ? mMembers.find(key) : nullptr;
}

DBValue* DBValue::member(std::string_view key)
{
    return mType == Object ? mMembers.find(key) : nullptr;
}

DBValue DBValue::clone() const
{
    switch (mType) {
    case Number:
        return ofNumber(mNumber);
    case String:
        return ofString(mText.view());
    case Boolean:
        return ofBoolean(mFlag);
    case Array: {
        DBValue copy(Array);
        copy.mElements.reserve(mElements.size());
        for (const DBValue& e : mElements)
            copy.mElements.push_back(e.clone());
        return copy;
    }
    case Object: {
        DBValue copy(Object);
        copy.mMembers.reserve(mMembers.size());
        for (const auto& [key, value] : mMembers)
            copy.mMembers.insert(key, value.clone());
        return copy;
    }
    default:
        return DBValue();
    }
}

bool DBValue::deepEquals(const DBValue& other) const
{
    if (mType != other.mType)
        return false;
    switch (mType) {
    case Number:
        // NaN is unequal to itself under ==, so it is settled here: NaN matches NaN, but not 1.
        if (std::isnan(mNumber) || std::isnan(other.mNumber))
            return std::isnan(mNumber) && std::isnan(other.mNumber);
        // 0.0 == -0.0 holds, so the sign bits are what tell them apart.
        return mNumber == other.mNumber && std::signbit(mNumber) == std::signbit(other.mNumber);
    case String:
        return mText.view() == other.mText.view();
    case Boolean:
        return mFlag == other.mFlag;
    case Array:
        if (mElements.size() != other.mElements.size())
            return false;
        for (size_t i = 0; i < mElements.size(); ++i)
            if (!mElements[i].deepEquals(other.mElements[i]))
                return false;
        return true;
    case Object: {
        if (mMembers.size() != other.mMembers.size())
            return false;
        // Members are paired in iteration order, so the same members met in another order compare
        // unequal. The size check above keeps b inside its list.
        auto a = mMembers.begin();
        auto b = other.mMembers.begin();
        for (; a != mMembers.end(); ++a, ++b)
            if (a->first != b->first || !a->second.deepEquals(b->second))
                return false;
        return true;
    }
    default:
        return true;
    }
}
