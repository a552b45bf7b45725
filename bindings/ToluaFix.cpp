#include "bindings/ToluaFix.h"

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
    const int refId = ++lastRefId();
    pushFunctionTable(L);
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
