#include "bindings/ScriptMethodCache.h"

#include <lua.hpp>

#include "bindings/ScriptClassInheritance.h"
#include "core/ScriptCallGuard.h"
#include "tolua++.h"

namespace {

// The registry holds, under this address, the set of classes' inherited
// member tables that remember anything (table -> true): the ones a change to
// a class table has to empty.
const char kFilledKey = 0;

// Upvalues of a fronted __index: the runtime's own, the class table it fronts
// (the metatable of the class's objects) and the class's inherited members
// found so far (name -> the base class table it was found in).
constexpr int kRuntimeIndex = 1;
constexpr int kClass = 2;
constexpr int kInherited = 3;

// Upvalue of a fronted __newindex: the runtime's own.
constexpr int kRuntimeNewIndex = 1;

// Answers with the runtime's own event from the upvalue named: the object and
// key (and value) are on the stack.
int callRuntime(lua_State* L, int upvalue, int results)
{
    lua_pushvalue(L, lua_upvalueindex(upvalue));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, results);
    return results;
}

// Whether the key (at 2) is a name the walk below may answer: the runtime
// reads a key that converts to a number ("1", " 2", "0x10", "inf") as an
// index instead.
bool isMemberName(lua_State* L)
{
    return lua_type(L, 2) == LUA_TSTRING && !lua_isnumber(L, 2);
}

// Whether the key at index converts to a number.
bool isNumberKey(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, index));
}

// Pushes the set of inherited member tables that remember anything, creating
// it on first use.
void pushFilled(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kFilledKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<char*>(&kFilledKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Empties the table at index in place (a traversal may clear the fields it
// has passed).
void empty(lua_State* L, int table)
{
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, table);
    }
}

// Empties every class's inherited members: a member added to a class table
// may hide one remembered further up. Scripts add members one at a time
// while they load, so this allocates nothing.
void forgetInherited(lua_State* L)
{
    pushFilled(L);
    const int filled = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, filled) != 0) {
        lua_pop(L, 1);
        empty(L, lua_gettop(L));
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, filled);
    }
    lua_pop(L, 1);
}

// Remembers the key (at 2) as a member of the base class table at owner.
void rememberInherited(lua_State* L, int owner)
{
    lua_pushvalue(L, 2);
    lua_pushvalue(L, owner);
    lua_rawset(L, lua_upvalueindex(kInherited));
    pushFilled(L);
    lua_pushvalue(L, lua_upvalueindex(kInherited));
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// The runtime's walk up the class tables from the object's own, whose member
// of that name is known to be missing: at each, a member of that name, then a
// C++ variable of that name. A member is remembered with the base class table
// it was found in; anything else is the runtime's to answer.
int walkClassTables(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(kClass));
    bool own = true;
    while (lua_istable(L, -1)) {
        if (!own) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) {
                rememberInherited(L, lua_gettop(L) - 1);
                return 1;
            }
            lua_pop(L, 1);
        }
        own = false;
        lua_pushliteral(L, ".get");
        lua_rawget(L, -2);
        bool variable = false;
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            variable = !lua_isnil(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (variable || !lua_getmetatable(L, -1))
            break;
        lua_remove(L, -2);
    }
    lua_settop(L, 2);
    return callRuntime(L, kRuntimeIndex, 1);
}

// A read on a class table (one derived from this class): the class's own
// static variables, as the runtime answers them, then its bases' members.
int classTableIndex(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(kRuntimeIndex));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        return 1;
    return ScriptClassInheritance::index(L);
}

// Called with the object (or class table) and the key, as every __index. The
// common answers, a member of the object's own class or one remembered from a
// base, take one or two raw reads and no call into the runtime. A class table
// that holds keys which convert to numbers gets the variant that tests the
// key first, as the runtime reads such a key as an index, not as a member;
// other classes do not pay for that test.
template <bool kNumberKeys>
int frontedIndex(lua_State* L)
{
    // An object with fields of its own (a peer table) is looked up there
    // first, and a class table has no environment at all: the runtime
    // answers both.
    lua_getfenv(L, 1);
    if (!lua_rawequal(L, 3, TOLUA_NOPEER)) {
        lua_settop(L, 2);
        if (lua_type(L, 1) == LUA_TTABLE)
            return classTableIndex(L);
        return callRuntime(L, kRuntimeIndex, 1);
    }
    // A member of the class table itself is the runtime's first answer. It
    // is read where it stands, so a member a script replaces or removes
    // needs no forgetting.
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kClass));
    if (lua_type(L, 4) != LUA_TNIL) {
        if (!kNumberKeys || !lua_isnumber(L, 2))
            return 1;
        lua_settop(L, 2);
        return callRuntime(L, kRuntimeIndex, 1);
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kInherited));
    if (lua_type(L, 5) == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        lua_rawget(L, 5);
        if (lua_type(L, 6) != LUA_TNIL)
            return 1;
    }
    lua_settop(L, 2);
    if (!isMemberName(L))
        return callRuntime(L, kRuntimeIndex, 1);
    return walkClassTables(L);
}

// Gives the class table at index the __index variant that tests keys, keeping
// what its current one remembers.
void testNumberKeys(lua_State* L, int table)
{
    lua_pushliteral(L, "__index");
    lua_rawget(L, table);
    if (lua_tocfunction(L, -1) != &ScriptCallGuard::guarded<frontedIndex<false>>) {
        lua_pop(L, 1);
        return;
    }
    const int current = lua_gettop(L);
    lua_pushliteral(L, "__index");
    for (int upvalue = kRuntimeIndex; upvalue <= kInherited; ++upvalue)
        lua_getupvalue(L, current, upvalue);
    ScriptCallGuard::push<frontedIndex<true>>(L, "__index", kInherited);
    lua_rawset(L, table);
    lua_pop(L, 1);
}

int frontedNewIndex(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return callRuntime(L, kRuntimeNewIndex, 0);
    forgetInherited(L);
    if (isNumberKey(L, 2))
        testNumberKeys(L, 1);
    lua_settop(L, 3);
    lua_pushliteral(L, ".set");
    lua_rawget(L, 1);
    bool setter = false;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        setter = lua_iscfunction(L, -1);
    }
    lua_settop(L, 3);
    if (setter)
        return callRuntime(L, kRuntimeNewIndex, 0);
    // A variable of a base is set there, as it is read there.
    if (ScriptClassInheritance::assign(L))
        return 0;
    // Without a class variable of that name the runtime stores the member in
    // the table; it is not handed the write, as it would pass it on to the
    // __newindex of the table's base, which, fronted, is no longer one it
    // recognises as its own, and the write would go round for ever.
    lua_rawset(L, 1);
    return 0;
}

// The C function under name in the metatable on top, or null.
lua_CFunction metaFunction(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction function = lua_iscfunction(L, -1) ? lua_tocfunction(L, -1) : nullptr;
    lua_pop(L, 1);
    return function;
}

// The runtime's function under name in the root class table on top: the
// table's own, or, once fronted, the one its front hands reads on to.
lua_CFunction runtimeFunction(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction function = lua_iscfunction(L, -1) ? lua_tocfunction(L, -1) : nullptr;
    if (function == &ScriptCallGuard::guarded<frontedIndex<false>> ||
        function == &ScriptCallGuard::guarded<frontedIndex<true>> ||
        function == &ScriptCallGuard::guarded<frontedNewIndex>) {
        lua_getupvalue(L, -1, 1);
        function = lua_tocfunction(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return function;
}

// Whether the table at index holds a key that converts to a number.
bool holdsNumberKeys(lua_State* L, int table)
{
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        lua_pop(L, 1);
        if (isNumberKey(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
    }
    return false;
}

// Fronts the class table on top of the stack.
void front(lua_State* L)
{
    const int table = lua_gettop(L);
    lua_pushliteral(L, "__index");
    lua_pushliteral(L, "__index");
    lua_rawget(L, table);
    lua_pushvalue(L, table);
    lua_newtable(L);
    if (holdsNumberKeys(L, table))
        ScriptCallGuard::push<frontedIndex<true>>(L, "__index", kInherited);
    else
        ScriptCallGuard::push<frontedIndex<false>>(L, "__index", kInherited);
    lua_rawset(L, table);

    lua_pushliteral(L, "__newindex");
    lua_pushliteral(L, "__newindex");
    lua_rawget(L, table);
    ScriptCallGuard::push<frontedNewIndex>(L, "__newindex", 1);
    lua_rawset(L, table);
}

}  // namespace

void ScriptMethodCache::install(lua_State* L)
{
    const int top = lua_gettop(L);
    // Every class table carries the runtime's events; its root class table
    // shows which functions they are.
    luaL_getmetatable(L, "tolua_commonclass");
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    const lua_CFunction runtimeIndex = runtimeFunction(L, "__index");
    const lua_CFunction runtimeNewIndex = runtimeFunction(L, "__newindex");
    lua_pop(L, 1);
    if (!runtimeIndex || !runtimeNewIndex) {
        lua_settop(L, top);
        return;
    }
    forgetInherited(L);

    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && metaFunction(L, "__index") == runtimeIndex &&
            metaFunction(L, "__newindex") == runtimeNewIndex)
            front(L);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}
