#pragma once

class QXObject;
struct lua_State;

// Keeps script values of engine objects honest when the object goes away,
// whoever deletes it (delete from a script, dispose, an engine owner, the
// collector): the userdata's pointer is cleared, so later calls through it
// raise the usual "invalid 'self'" error instead of touching freed memory,
// and its collection registration is dropped, so the collector never frees
// the object a second time.
class ScriptObjectTracker {
public:
    // Installs the object destroy hook (idempotent).
    static void install();
    // What the hook does, on the given state.
    static void forget(lua_State* L, QXObject* object);
    // The same for a value of a class outside the engine object hierarchy
    // (byte arrays, XML cursors), whose delete wrapper calls it: rootType is
    // the root class of its hierarchy, whose table keeps the userdata.
    static void forgetValue(lua_State* L, void* address, const char* rootType);
    // An engine owner takes the object over from the script: the value stays
    // usable, but the collector no longer deletes the object, and
    // `tolua.takeownership` no longer hands it to the collector (it is not
    // the script's own any more, whoever made it), so it never has two
    // owners.
    static void adopt(lua_State* L, QXObject* object);
    // The same for a value outside the engine object hierarchy, pushed as
    // type (or a class of its hierarchy).
    static void adoptValue(lua_State* L, void* address, const char* type);
    // The engine object a live script value points at, or null when address
    // is no engine object's the script knows.
    static QXObject* objectAt(lua_State* L, void* address);
    // Keeps the script value at index alive while the engine object holder
    // lives: a value the collector owns, handed to the engine by address.
    static void anchor(lua_State* L, QXObject* holder, int index);
};
