#pragma once

#include <cstddef>

struct lua_State;

// Who may hand a value to the collector. `tolua.takeownership(value)` frees
// the value with its class's collector once the script drops it, so it may
// only take what is the script's to free:
// - what the script could delete: an engine object that is not a service,
//   the stage, a shared layer or held by an asset table, and a byte array
//   the asset queue does not share out;
// - any other value only when a `new` made it. Values the engine hands out
//   by pointer (shared temporaries, statics, type and event records, lists
//   the engine keeps, references into other values) and classes without a
//   collector are refused with false, as the runtime refuses a value it
//   already owns.
class ScriptOwnership {
public:
    // Pushes what a `new` made, remembered as the script's to hand over.
    static void pushMade(lua_State* L, void* value, const char* type);
    // Pushes what a hand-written constructor made: `new_local` hands it to
    // the collector at once (collected), `new` remembers it as pushMade does.
    static void pushConstructed(lua_State* L, void* value, const char* type, bool collected);
    // Hands the value on top to the collector, as a constructor, a copy
    // returned by value or `new_local` does, and paces the collector by it.
    static void collectTop(lua_State* L);
    // The value at index holds bytes of native memory its userdata does not
    // show (an array's buffer, a render target). When the collector is to
    // free it, the collector is paced by those bytes as by Lua's own
    // allocations, so what dropped values hold stays in step with the heap
    // instead of waiting for thousands more values. Nothing for a value the
    // script frees itself.
    static void chargeHeld(lua_State* L, int index, std::size_t bytes);
    // Replaces the runtime's `tolua.takeownership` with the checked one.
    static void install(lua_State* L);
    // An engine owner took over the value at address, pushed as type (or
    // a class of its hierarchy): what a `new` made is no longer the
    // script's to hand to the collector.
    static void forgetMadeAt(lua_State* L, void* address, const char* type);

private:
    static int takeOwnership(lua_State* L);
    // The value at index is one a `new` made and nobody took yet.
    static bool madeByNew(lua_State* L, int index);
    static void forgetMade(lua_State* L, int index);
    // Pushes the weak-keyed table of made values (made on first use).
    static void pushMadeTable(lua_State* L);
    // A value was made whose entries in the runtime's tables (by address,
    // for collection, made by `new`) stay until a collection clears them.
    // Lua's collector paces itself by the heap alone, and a table keeps the
    // room of entries it once held until it is rebuilt: the more values a
    // cycle makes, the larger the tables, the heap, and so the next cycle,
    // without end. Each such value is charged as the room its entries take,
    // so a cycle ends after a bounded number of them.
    static void paceMade(lua_State* L);
};
