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
    // Forgets the state and closes it. While it closes, the collectors run
    // on every value still held, and an object one of them frees may free
    // others the script also holds (a scene its lamps' markers): the values
    // of those are still told, so their own collectors find nothing to free.
    static void close(lua_State* L);
    static lua_State* state();
    // The state being closed, on the thread that runs it; else null.
    static lua_State* closingState();
    static bool isOpen(lua_State* L) { return L != nullptr && L == state(); }
};
