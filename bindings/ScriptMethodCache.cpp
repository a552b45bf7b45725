#include "bindings/ScriptMethodCache.h"

#include <lua.hpp>

#include "tolua++.h"

namespace {

// The registry holds the shared count of class-table changes under this
// address.
const char kChangesKey = 0;

struct ChangeCount {
    unsigned value = 0;
};

// What a class remembers besides its owners table: the change count they
// were found under and the shared count (kept alive by the registry).
struct ClassMemory {
    unsigned changes = 0;
    ChangeCount* shared = nullptr;
};

// Upvalues of a fronted __index: the runtime's own, the class's table of
// remembered owners (name -> class table) and its memory.
constexpr int kRuntimeIndex = 1;
constexpr int kOwners = 2;
constexpr int kMemory = 3;

// Upvalues of a fronted __newindex: the runtime's own and the change count.
constexpr int kRuntimeNewIndex = 1;
constexpr int kChanges = 2;

// Answers with the runtime's own event from the upvalue named: the object and
// key (and value) are on the stack.
int callRuntime(lua_State* L, int upvalue, int results)
{
    lua_pushvalue(L, lua_upvalueindex(upvalue));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, results);
    return results;
}

// The runtime's walk up the class tables from the object's own (on top of
// the stack): at each, a member of that name, then a C++ variable of that
// name. A member is remembered with the table it was found in; anything else
// is the runtime's to answer.
int walkClassTables(lua_State* L)
{
    while (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -3);
            lua_rawset(L, lua_upvalueindex(kOwners));
            return 1;
        }
        lua_pop(L, 1);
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

// Called with the object (or class table) and the name, as every __index.
int frontedIndex(lua_State* L)
{
    // An object with fields of its own (a peer table) is looked up there
    // first, and a class table has no environment at all: the runtime
    // answers both.
    lua_getfenv(L, 1);
    if (!lua_rawequal(L, 3, TOLUA_NOPEER)) {
        lua_settop(L, 2);
        return callRuntime(L, kRuntimeIndex, 1);
    }
    auto* memory = static_cast<ClassMemory*>(lua_touserdata(L, lua_upvalueindex(kMemory)));
    if (memory->changes != memory->shared->value) {
        lua_newtable(L);
        lua_replace(L, lua_upvalueindex(kOwners));
        memory->changes = memory->shared->value;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(kOwners));
    if (lua_type(L, 4) == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        lua_rawget(L, 4);
        if (lua_type(L, 5) != LUA_TNIL)
            return 1;
    }
    lua_settop(L, 2);
    // Only names are remembered; a numeric name reads an index.
    if (lua_type(L, 2) != LUA_TSTRING || lua_isnumber(L, 2))
        return callRuntime(L, kRuntimeIndex, 1);
    lua_getmetatable(L, 1);
    return walkClassTables(L);
}

int frontedNewIndex(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return callRuntime(L, kRuntimeNewIndex, 0);
    // A member added to a class table may hide one remembered further up.
    ++static_cast<ChangeCount*>(lua_touserdata(L, lua_upvalueindex(kChanges)))->value;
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
    // Without a class variable of that name the runtime stores the member in
    // the table; it is not handed the write, as it would pass it on to the
    // __newindex of the table's base, which, fronted, is no longer one it
    // recognises as its own, and the write would go round for ever.
    lua_rawset(L, 1);
    return 0;
}

// Pushes the state's change count, creating it on first use.
ChangeCount* pushChangeCount(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kChangesKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isuserdata(L, -1))
        return static_cast<ChangeCount*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    auto* count = static_cast<ChangeCount*>(lua_newuserdata(L, sizeof(ChangeCount)));
    count->value = 0;
    lua_pushlightuserdata(L, const_cast<char*>(&kChangesKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return count;
}

// The runtime's C function under name in the metatable on top, or null.
lua_CFunction metaFunction(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_CFunction function = lua_iscfunction(L, -1) ? lua_tocfunction(L, -1) : nullptr;
    lua_pop(L, 1);
    return function;
}

// Fronts the class table on top of the stack; the change count is at
// changesIndex (absolute).
void front(lua_State* L, int changesIndex)
{
    lua_pushliteral(L, "__index");
    lua_pushliteral(L, "__index");
    lua_rawget(L, -3);
    lua_newtable(L);
    auto* memory = static_cast<ClassMemory*>(lua_newuserdata(L, sizeof(ClassMemory)));
    memory->shared = static_cast<ChangeCount*>(lua_touserdata(L, changesIndex));
    memory->changes = memory->shared->value;
    lua_pushcclosure(L, frontedIndex, 3);
    lua_rawset(L, -3);

    lua_pushliteral(L, "__newindex");
    lua_pushliteral(L, "__newindex");
    lua_rawget(L, -3);
    lua_pushvalue(L, changesIndex);
    lua_pushcclosure(L, frontedNewIndex, 2);
    lua_rawset(L, -3);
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
    const lua_CFunction runtimeIndex = metaFunction(L, "__index");
    const lua_CFunction runtimeNewIndex = metaFunction(L, "__newindex");
    lua_pop(L, 1);
    if (!runtimeIndex || !runtimeNewIndex) {
        lua_settop(L, top);
        return;
    }
    ChangeCount* changes = pushChangeCount(L);
    ++changes->value;
    const int changesIndex = lua_gettop(L);

    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && metaFunction(L, "__index") == runtimeIndex &&
            metaFunction(L, "__newindex") == runtimeNewIndex)
            front(L, changesIndex);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}
