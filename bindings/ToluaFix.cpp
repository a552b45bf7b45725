#include "bindings/ToluaFix.h"

#include <climits>

#include "tolua++.h"

namespace {

const char kPtrMapping[] = "toluafix_refid_ptr_mapping";
const char kTypeMapping[] = "toluafix_refid_type_mapping";
const char kFunctionMapping[] = "toluafix_refid_function_mapping";

// The function table is also kept under this address: callbacks fetch it on
// every call, and a pointer key is found without hashing the table's name.
const char kFunctionTableKey = 0;

int& lastRefId()
{
    static int counter = 0;
    return counter;
}

void createTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void pushFunctionTable(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kFunctionTableKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

void toluafixInit(lua_State* L)
{
    createTable(L, kPtrMapping);
    createTable(L, kTypeMapping);
    createTable(L, kFunctionMapping);
    lua_pushlightuserdata(L, const_cast<char*>(&kFunctionTableKey));
    lua_pushstring(L, kFunctionMapping);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int toluafixAddFunction(lua_State* L)
{
    pushFunctionTable(L);
    // Ids count up from 1; past the last int (hours of a game making
    // functions every frame) the count starts again from 1, passing over
    // the ids that still hold a function. An id is freed only when its
    // holder lets it go, so by then nothing holds it.
    int refId = lastRefId();
    do {
        refId = refId == INT_MAX ? 1 : refId + 1;
        lua_rawgeti(L, -1, refId);
        const bool taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!taken)
            break;
    } while (refId != lastRefId());
    lastRefId() = refId;
    lua_pushinteger(L, refId);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return refId;
}

void toluafixPushFunction(lua_State* L, int refId)
{
    pushFunctionTable(L);
    lua_pushinteger(L, refId);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void toluafixRemoveFunction(lua_State* L, int refId)
{
    pushFunctionTable(L);
    lua_pushinteger(L, refId);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int toluafixCheckFunction(lua_State* L, int, const char*, int, tolua_Error* err)
{
    if (lua_gettop(L) >= 2 && lua_isfunction(L, 2))
        return 1;
    err->index = 2;
    err->array = 0;
    err->type = "[not function]";
    return 0;
}

int toluafixRefFunction(lua_State* L, int, int)
{
    return toluafixAddFunction(L);
}

int toluafixLastId()
{
    return lastRefId();
}

void toluafixSetLastId(int refId)
{
    lastRefId() = refId;
}
