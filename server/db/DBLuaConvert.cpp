/*
 * Converts Lua values into DBValue trees and back by two recursions, both counting depth from 1 at
 * the outermost table and raising Lua errors. On the way in, valueToNode builds the node for one
 * value and gathers a sequence itself, while other tables go to tablePairsToObject, which calls it
 * back for their values. On the way out, pushValue pushes scalars and lets fillFromArray and
 * fillFromObject fill a table already on the stack. Public functions that take an index make it
 * absolute first, because the helpers push onto the stack while still reading through it.
 */
#include "server/db/DBLuaConvert.h"

#include "server/db/DBValue.h"

#include "lauxlib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A push changes what a negative index refers to, so it is fixed to its slot: with 5 values on the
// stack, -1 becomes 5. Pseudo-indexes, from LUA_REGISTRYINDEX down, do not depend on the top and
// pass unchanged.
int absoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// A table is taken as deep as a database file holds a document, and no
// deeper: a document the store could not write is refused here, at once.
void checkDepth(lua_State* L, int depth)
{
    if (depth > kDBMaxDocumentDepth)
        luaL_error(L, "table nesting deeper than %d levels (a table that contains itself?)", kDBMaxDocumentDepth);
    // Each level keeps its keys and tables on the Lua stack while deeper ones run, so room is
    // reserved per level.
    luaL_checkstack(L, 6, "document nesting");
}

// Number keys are written as decimal integers; anything else would collide
// with a neighbour once written, so it is refused.
std::string numberKeyText(lua_State* L, double key)
{
    // NaN fails the equality and is refused by the negation; infinity equals its own floor and is
    // stopped by the bound. 9.2e18 lies just below 2^63, so the cast to long long cannot overflow.
    if (!(std::floor(key) == key) || std::fabs(key) >= 9.2e18)
        luaL_error(L, " table key %f is not an integer", key);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(key));
    return buf;
}

bool valueToNode(lua_State* L, const std::string& key, int index, int depth, DBValue& out);

// Every key/value pair of the table at `index` into `object`. The pairs are
// gathered and sorted once: lua_next hands keys out in no order, and a large
// table put in one by one would move the members for every key.
void tablePairsToObject(lua_State* L, int index, DBValue& object, int depth)
{
    checkDepth(L, depth);
    std::vector<DBMemberList::Entry> gathered;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        std::string key;
        // The type is tested before the key is read as text: lua_tolstring turns a number into a
        // string in place, which would confuse the next lua_next.
        switch (lua_type(L, -2)) {
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, -2, &len);
            key.assign(s, len);
            break;
        }
        case LUA_TNUMBER:
            key = numberKeyText(L, lua_tonumber(L, -2));
            break;
        default:
            luaL_error(L, " table key require string or number");
        }
        DBValue node;
        // A value of a kind left out adds no entry, so its key cannot clash with another one
        // either.
        if (valueToNode(L, key, lua_gettop(L), depth, node))
            gathered.emplace_back(std::move(key), std::move(node));
        // Only the value is popped; lua_next needs the key to go on.
        lua_pop(L, 1);
    }
    // Sorting puts equal keys side by side, so the loop below has to compare neighbours only.
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const DBMemberList::Entry& a, const DBMemberList::Entry& b) { return a.first < b.first; });
    for (size_t i = 0; i < gathered.size(); ++i) {
        // The number 1 and the string "1" both write as "1": keeping one of
        // them silently would lose the other.
        const DBText& key = gathered[i].first;
        if ((i > 0 && gathered[i - 1].first == key) || object.member(key)) {
            const std::string text(key.view());
            luaL_error(L, " table key %s appears twice (as a number and as a string)", text.c_str());
        }
    }
    // The object is first changed here, so an error raised above leaves it as it was.
    object.members().insertAll(gathered.begin(), gathered.end());
}

void valueToMember(lua_State* L, const std::string& key, int index, DBValue& object, int depth)
{
    DBValue node;
    if (valueToNode(L, key, index, depth, node))
        object.insertMember(key, std::move(node));
}

// The node for the value at `index` in `out`; false for a kind a document
// does not hold (functions, userdata and the like are left out).
bool valueToNode(lua_State* L, const std::string& key, int index, int depth, DBValue& out)
{
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        out = DBValue::ofBoolean(lua_toboolean(L, index) != 0);
        return true;
    case LUA_TNUMBER:
        out = DBValue::ofNumber(lua_tonumber(L, index));
        return true;
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        out = DBValue::ofString(std::string_view(s, len));
        return true;
    }
    case LUA_TTABLE:
        break;
    default:
        return false;
    }

    luaL_checkstack(L, 4, "document conversion");
    // The object id test comes before the contents are walked, since such a table becomes a string
    // and not an object.
    if (lua_getmetatable(L, index)) {
        lua_getfield(L, -1, "__oid");
        const bool isOid = !lua_isnil(L, -1);
        lua_pop(L, 2);
        if (isOid) {
            lua_rawgeti(L, index, 1);
            if (lua_type(L, -1) != LUA_TSTRING) {
                // A missing [1] is reported as -1, another kind by its Lua type number, such as 3
                // for a number.
                const int t = lua_isnil(L, -1) ? -1 : lua_type(L, -1);
                luaL_error(L, "key=%s  is oid not type=%d\n", key.c_str(), t);
            }
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            out = DBValue::ofString(std::string_view(s, len));
            lua_pop(L, 1);
            return true;
        }
    }

    checkDepth(L, depth + 1);
    out = DBValue(DBValue::Object);
    // 0 stands for an empty table as well as for one with gaps or string keys; the empty one
    // passes through tablePairsToObject and stays an empty object.
    const int n = luaSequenceLength(L, index);
    if (n > 0) {
        // Keys "1".."n" are not in the members' order ("10" sorts before
        // "2"), so they too go in at once.
        std::vector<DBMemberList::Entry> gathered;
        gathered.reserve(static_cast<size_t>(n));
        char buf[16];
        // An element left out leaves a gap and the rest keep their numbers: {5, print, 7} is
        // stored under "1" and "3".
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            std::snprintf(buf, sizeof buf, "%d", i);
            DBValue node;
            if (valueToNode(L, buf, lua_gettop(L), depth + 1, node))
                gathered.emplace_back(buf, std::move(node));
            lua_pop(L, 1);
        }
        out.members().insertAll(gathered.begin(), gathered.end());
    } else {
        tablePairsToObject(L, index, out, depth + 1);
    }
    return true;
}

void pushValue(lua_State* L, const DBValue& value, int depth);

void fillFromArray(lua_State* L, const DBValue& array, int depth)
{
    checkDepth(L, depth);
    const int table = lua_gettop(L);
    const DBValue::Elements& elements = array.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const DBValue& e = elements[i];
        lua_pushnumber(L, static_cast<lua_Number>(i + 1));
        // A table already in the slot is reused, so entries the array does not mention survive. A
        // Null element instead stores nil, which clears its slot.
        if (e.type() == DBValue::Array || e.type() == DBValue::Object) {
            lua_rawgeti(L, table, static_cast<int>(i + 1));
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                lua_newtable(L);
            }
        }
        pushValue(L, e, depth + 1);
        lua_rawset(L, table);
    }
}

// A minus sign is not a digit, so the number key -5, written as "-5", comes back as a string key.
bool isNumberKey(std::string_view key)
{
    for (char c : key)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void fillFromObject(lua_State* L, const DBValue& object, int depth)
{
    checkDepth(L, depth);
    const int table = lua_gettop(L);
    for (const auto& [key, e] : object.members()) {
        const std::string_view keyText = key;
        const bool numberKey = isNumberKey(keyText);
        if (numberKey)
            lua_pushnumber(L, std::strtod(std::string(keyText).c_str(), nullptr));  // "" gives 0
        else
            lua_pushlstring(L, keyText.data(), keyText.size());
        if (e.type() == DBValue::Array || e.type() == DBValue::Object) {
            // The lookup consumes its key, so it gets a copy and the original stays below for the
            // store.
            lua_pushvalue(L, -1);
            if (numberKey)
                lua_rawget(L, table);
            else
                lua_gettable(L, table);
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                lua_newtable(L);
            }
        }
        pushValue(L, e, depth + 1);
        // Number keys are stored raw, while string keys go through the table's __index and
        // __newindex metamethods if it has them.
        if (numberKey)
            lua_rawset(L, table);
        else
            lua_settable(L, table);
    }
}

// A scalar is pushed as one new value. An array or object pushes nothing in the end: the caller
// must have left the table to fill on top, and it stays there.
void pushValue(lua_State* L, const DBValue& value, int depth)
{
    switch (value.type()) {
    case DBValue::Null:
        lua_pushnil(L);
        return;
    case DBValue::Number:
        lua_pushnumber(L, value.number());
        return;
    case DBValue::String:
        lua_pushlstring(L, value.text().data(), value.text().size());
        return;
    case DBValue::Boolean:
        lua_pushboolean(L, value.flag());
        return;
    case DBValue::Array:
        fillFromArray(L, value, depth);
        return;
    case DBValue::Object:
        fillFromObject(L, value, depth);
        return;
    default:
        std::printf("error:%d \n", static_cast<int>(value.type()));
        luaL_error(L, " Invalid Bson type");
    }
}

}  // namespace

int luaSequenceLength(lua_State* L, int index)
{
    index = absoluteIndex(L, index);
    const size_t n = lua_objlen(L, index);
    // The upper bound keeps the length within an int, which the result and the callers' loop
    // counter use.
    if (n == 0 || n > 0x7fffffff)
        return 0;
    // Keys are distinct, so n of them, all integers from 1 to n, must be exactly 1 ... n. With
    // keys 1, 2 and 4 and a reported length of 4, the count is 3 and the answer 0.
    size_t keys = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TNUMBER) {
            // Leaving the walk early, the key must be popped by hand; lua_next removes it only at
            // the end.
            lua_pop(L, 1);
            return 0;
        }
        const double k = lua_tonumber(L, -1);
        if (k < 1 || k > static_cast<double>(n) || std::floor(k) != k) {
            lua_pop(L, 1);
            return 0;
        }
        ++keys;
    }
    return keys == n ? static_cast<int>(n) : 0;
}

// The outermost table goes straight to its pairs, so an "__oid" metatable has no effect on it, and
// a sequence gets its "1" ... "n" keys from numberKeyText. The object may already hold members,
// but a key it shares with the table raises an error.
bool luaTableToDocument(lua_State* L, int index, DBValue& object)
{
    index = absoluteIndex(L, index);
    if (!lua_istable(L, index))
        return false;
    tablePairsToObject(L, index, object, 1);
    return true;
}

void luaValueToMember(lua_State* L, const std::string& key, int index, DBValue& object)
{
    valueToMember(L, key, absoluteIndex(L, index), object, 1);
}

// For an array or object, the table to fill must already be on top of the stack.
void pushDocumentValue(lua_State* L, const DBValue& value)
{
    pushValue(L, value, 1);
}

void fillTableFromObject(lua_State* L, const DBValue& object)
{
    fillFromObject(L, object, 1);
}

void fillTableFromArray(lua_State* L, const DBValue& array)
{
    fillFromArray(L, array, 1);
}
