#pragma once

struct lua_State;

// `tolua.cast(value, name)`, checked. The runtime's own cast retypes any
// userdata, or any light userdata, as any class, and every later call then
// reads the object as what it is not. The checked cast answers the value as
// name only when it is of that class: its own class, a base of it, or a
// derived class its engine object's registered type record says it is.
// Anything else (a light userdata, a deleted value, another class) answers
// nil.
class ScriptCast {
public:
    // Replaces the runtime's `tolua.cast` with the checked one.
    static void install(lua_State* L);

private:
    static int cast(lua_State* L);
};
