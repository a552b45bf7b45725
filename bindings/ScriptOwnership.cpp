#include "bindings/ScriptOwnership.h"

#include "bindings/ScriptCollectors.h"
#include "bindings/ScriptWeakTables.h"
#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
#include "core/QXObject.h"
#include "core/ScriptCallGuard.h"
#include "tolua++.h"

namespace {

// Registry key of the table of values made by `new`: a weak-keyed set, so a
// value the script drops without handing it over leaves it with its
// userdata. Engine objects and byte arrays are not entered: whether the
// script may hand one to the collector is read from the object itself.
const char kMadeKey[] = "qx.madeByNew";

// What a made value is charged as, in bytes of the collector's work, over
// the userdata itself: several table slots (by address, for collection) at
// up to twice their size while the tables wait for a rebuild, with a margin
// so that the room they keep stays a small part of the heap.
constexpr int kChargePerValue = 512;
// Values charged together, so a step is worth its call.
constexpr int kValuesPerStep = 64;
// Native bytes charged together, for the same reason.
constexpr std::size_t kHeldBytesPerStep = std::size_t(64) << 10;
// The most debt one step takes on, in KiB: the API's count is an int.
constexpr std::size_t kMostStepKb = std::size_t(1) << 30;

// Whether the class registered as type is one whose values the script's
// right to collect is read from (engine objects, byte arrays).
bool collectorReadsValue(lua_State* L, const char* type)
{
    luaL_getmetatable(L, type);
    lua_CFunction collector = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, ".collector");
        lua_rawget(L, -2);
        collector = lua_tocfunction(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return collector == collectObject || collector == collectByteArray;
}

// Whether the value at index is a userdata the collector is to free.
bool collectorFrees(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return false;
    void* const* slot = static_cast<void* const*>(lua_touserdata(L, index));
    if (!slot || !*slot)
        return false;
    lua_pushliteral(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool registered = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, *slot);
        lua_rawget(L, -2);
        registered = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return registered;
}

}  // namespace

void ScriptOwnership::pushMadeTable(lua_State* L)
{
    ScriptWeakTables::pushRegistered(L, kMadeKey);
}

void ScriptOwnership::pushMade(lua_State* L, void* value, const char* type)
{
    tolua_pushusertype(L, value, type);
    QXLifetime::noteMade(value);
    if (!value || !lua_isuserdata(L, -1) || collectorReadsValue(L, type))
        return;
    pushMadeTable(L);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    paceMade(L);
}

void ScriptOwnership::pushConstructed(lua_State* L, void* value, const char* type, bool collected)
{
    if (!collected) {
        pushMade(L, value, type);
        return;
    }
    tolua_pushusertype(L, value, type);
    collectTop(L);
}

void ScriptOwnership::collectTop(lua_State* L)
{
    if (auto* const* slot = static_cast<void* const*>(lua_touserdata(L, -1)))
        QXLifetime::noteMade(*slot);
    tolua_register_gc(L, lua_gettop(L));
    paceMade(L);
}

void ScriptOwnership::paceMade(lua_State* L)
{
    // Whatever made this value has done its work: objects the collector let
    // go of inside this call may go now.
    QXLifetime::freeCollected();
    // Only the client state's thread makes values; one count serves every
    // state, as a step of any state's collector is only ever early.
    static int made = 0;
    if (++made < kValuesPerStep)
        return;
    made = 0;
    lua_gc(L, LUA_GCSTEP, kChargePerValue * kValuesPerStep / 1024);
}

void ScriptOwnership::chargeHeld(lua_State* L, int index, std::size_t bytes)
{
    if (!L || !bytes || !collectorFrees(L, index))
        return;
    // One count serves every state, as for paceMade: a step of any state's
    // collector is only ever early.
    static std::size_t owed = 0;
    owed += bytes;
    if (owed < kHeldBytesPerStep)
        return;
    const std::size_t kb = owed >> 10;
    owed &= 1023;
    // A step of n KiB does the work n KiB of Lua allocations would have
    // asked for, finishing the cycle when n passes the heap.
    lua_gc(L, LUA_GCSTEP, static_cast<int>(kb < kMostStepKb ? kb : kMostStepKb));
}

bool ScriptOwnership::madeByNew(lua_State* L, int index)
{
    pushMadeTable(L);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    const bool made = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return made;
}

void ScriptOwnership::forgetMade(lua_State* L, int index)
{
    pushMadeTable(L);
    lua_pushvalue(L, index);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void ScriptOwnership::forgetMadeAt(lua_State* L, void* address, const char* type)
{
    if (!L || !address || !type)
        return;
    // The value lives in the userdata table its class shares with its
    // hierarchy, or in the runtime's common one.
    luaL_getmetatable(L, type);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, LUA_REGISTRYINDEX);
    for (int table = -2; table <= -1; ++table) {
        if (!lua_istable(L, table))
            continue;
        lua_pushlightuserdata(L, address);
        lua_rawget(L, table - 1);
        if (lua_isuserdata(L, -1))
            forgetMade(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
}

int ScriptOwnership::takeOwnership(lua_State* L)
{
    bool mayTake = false;
    lua_CFunction collector = nullptr;
    void** slot =
        lua_isuserdata(L, 1) && !lua_islightuserdata(L, 1) ? static_cast<void**>(lua_touserdata(L, 1)) : nullptr;
    if (slot && *slot && lua_getmetatable(L, 1)) {
        lua_pushliteral(L, ".collector");
        lua_rawget(L, -2);
        collector = lua_tocfunction(L, -1);
        lua_pop(L, 2);
        // A class without a collector of its own is one scripts never make:
        // the runtime's default would free what was never allocated for them.
        if (collector == collectObject) {
            // A held piece goes with its holder or by a delete its holder
            // agrees to, never at a collection the script cannot time.
            const auto* object = static_cast<QXObject*>(*slot);
            mayTake = object->isScriptDeletable() && !object->isOwnedByEngine() && !object->holder();
        } else if (collector == collectByteArray)
            mayTake = !static_cast<QXByteArray*>(*slot)->heldByEngine.value;
        else if (collector)
            mayTake = madeByNew(L, 1);
    }
    if (!mayTake) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // No collection first, as the runtime's own takeownership does: that
    // would sweep the whole heap on every call. A registration already held
    // for this address is always a live value's (a delete, the engine's
    // free and the collector all drop theirs), so register_gc refusing it is
    // right: the value is the collector's already, through this userdata or
    // one waiting for its finaliser.
    const int taken = tolua_register_gc(L, 1);
    if (taken) {
        forgetMade(L, 1);
        if (collector == collectByteArray)
            chargeHeld(L, 1, static_cast<QXByteArray*>(*slot)->capacity());
    }
    lua_pushboolean(L, taken);
    return 1;
}

void ScriptOwnership::install(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (lua_istable(L, -1)) {
        ScriptCallGuard::push<&takeOwnership>(L, "takeownership");
        lua_setfield(L, -2, "takeownership");
    }
    lua_pop(L, 1);
}
