#pragma once

struct lua_State;

// Values handed to scripts by address inside another value: a field of a
// record (box.minimum), an element of a vector (points:get(0)), a member a
// method answers by reference (frustum:plane(1)). Such a reference must
// never reach storage that has moved or gone:
// - it keeps its owner's script value alive, so a value the collector owns
//   lives as long as a reference into it does;
// - it reads as deleted ("invalid 'self'") once its owner is deleted, or
//   once the owner's storage moves (forgetReferences).
// Engine objects answered by pointer are not references: they have
// lifetimes of their own.
class ScriptReferences {
public:
    // Pushes address as type, tied to the value at stack index 1 when that
    // is the object the address lies inside (the wrappers' self).
    static void push(lua_State* L, void* address, const char* type);
    // Every reference into owner reads as deleted from now on.
    static void forgetReferences(lua_State* L, void* owner);
};
