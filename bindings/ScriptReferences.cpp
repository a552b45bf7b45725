#include "bindings/ScriptReferences.h"

#include <vector>

#include "bindings/ScriptClassTables.h"
#include "bindings/ScriptTypeRecords.h"
#include "bindings/ScriptWeakTables.h"
#include "core/QXObject.h"
#include "tolua++.h"

namespace {

// Registry tables, under these addresses: owner address -> weak-keyed set of
// the reference values into it; and the peer key under which a reference
// keeps its owner's value.
const char kReferencesKey = 0;
const char kOwnerKey = 0;

// Whether the collector owns the value at address: a value the script made
// (or a copy it was handed) is its own object, never a part of another.
bool isCollected(lua_State* L, void* address)
{
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool collected = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, address);
        lua_rawget(L, -2);
        collected = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return collected;
}

// Pushes owner's set of references, creating it (and the registry table)
// when create is set; pushes nil otherwise when there is none.
void pushReferenceSet(lua_State* L, void* owner, bool create)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kReferencesKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        if (!create) {
            lua_pushnil(L);
            return;
        }
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&kReferencesKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, owner);
    lua_rawget(L, -2);
    if (lua_istable(L, -1) || !create) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    ScriptWeakTables::pushNew(L);
    lua_pushlightuserdata(L, owner);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Stores the owner (stack index 1) in the peer table of the reference on top.
void keepOwner(lua_State* L)
{
    lua_getfenv(L, -1);
    if (lua_rawequal(L, -1, TOLUA_NOPEER)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfenv(L, -3);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kOwnerKey));
    lua_pushvalue(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Clears the reference's userdata and its entry in its class's table, so
// its next use raises "invalid 'self'" and a new value at that address gets
// a fresh userdata.
void clearReference(lua_State* L, int index)
{
    void** slot = static_cast<void**>(lua_touserdata(L, index));
    if (!slot || !*slot)
        return;
    void* address = *slot;
    *slot = nullptr;
    if (lua_getmetatable(L, index)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, address);
            lua_rawget(L, -2);
            const bool same = lua_rawequal(L, -1, index < 0 ? index - 3 : index);
            lua_pop(L, 1);
            if (same) {
                lua_pushlightuserdata(L, address);
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
        lua_pop(L, 2);
    }
}

}  // namespace

void ScriptReferences::push(lua_State* L, void* address, const char* type)
{
    tolua_pushusertype(L, address, type);
    // A static or a shared engine object has one script value: tied to the
    // object that answered it, it would read as deleted once that one went.
    if (ScriptTypeRecords::outlivesEveryHolder(type))
        return;
    // An engine object deleted while the engine was still inside it stays
    // in memory until the flush; a getter that reaches it meanwhile (its
    // parent, the owner it is leaving) answers nil, never a fresh value of
    // a dead object.
    if (address && lua_type(L, -1) == LUA_TUSERDATA && ScriptClassTables::isEngineObject(L, -1) &&
        static_cast<QXObject*>(address)->isDying()) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    if (!address || lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, -1) != LUA_TUSERDATA || lua_rawequal(L, 1, -1))
        return;
    void* const* ownerSlot = static_cast<void* const*>(lua_touserdata(L, 1));
    void* owner = ownerSlot ? *ownerSlot : nullptr;
    // A collected value at self's own address is self's first field.
    if (!owner || ScriptClassTables::isEngineObject(L, -1) || (address != owner && isCollected(L, address)))
        return;
    keepOwner(L);
    pushReferenceSet(L, owner, true);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void ScriptReferences::forgetReferences(lua_State* L, void* owner)
{
    if (!L || !owner)
        return;
    // Clearing a reference forgets the references into it in turn (a field
    // of a field, a cursor of a cursor): the owners wait in a list rather
    // than on the C stack, so a chain of any length costs no depth, and each
    // owner's set leaves the registry before it is walked, so a cycle ends.
    // This runs in destructors, which cannot throw: the next owner is held
    // in a variable and the list is only allocated for a second one, so a
    // plain delete or a chain allocates nothing.
    void* next = owner;
    std::vector<void*> owners;
    while (next || !owners.empty()) {
        void* current = next;
        if (current) {
            next = nullptr;
        } else {
            current = owners.back();
            owners.pop_back();
        }
        if (!lua_checkstack(L, 6))
            return;
        pushReferenceSet(L, current, false);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushlightuserdata(L, const_cast<char*>(&kReferencesKey));
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushlightuserdata(L, current);
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_pop(L, 1);
            void* const* slot = static_cast<void* const*>(lua_touserdata(L, -1));
            void* inner = slot ? *slot : nullptr;
            clearReference(L, -1);
            if (inner && inner != current) {
                if (!next)
                    next = inner;
                else
                    owners.push_back(inner);
            }
        }
        lua_pop(L, 1);
    }
}
