#pragma once

struct lua_State;

// The client script state the engine calls back into. Engine objects outlive
// the state at exit (listeners, scheduled calls), so function handles and the
// object tracker check here that their state is still open before touching it.
class ScriptHost {
public:
    // Makes L the client state and installs the object tracker.
    static void attach(lua_State* L);
    // Forgets the state; call before lua_close.
    static void detach(lua_State* L);
    static lua_State* state();
    static bool isOpen(lua_State* L) { return L != nullptr && L == state(); }
};
