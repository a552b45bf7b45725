#pragma once

class EngineModules;
struct lua_State;

// The client Lua state: standard libraries, the engine's script loading,
// the traceback handler at a recorded stack index, the function-reference
// tables and the script API. Owns the state and closes it.
class ClientScriptState {
public:
    // The script API holds the packages entered in modules.
    explicit ClientScriptState(const EngineModules& modules);
    ~ClientScriptState();
    ClientScriptState(const ClientScriptState&) = delete;
    ClientScriptState& operator=(const ClientScriptState&) = delete;

    lua_State* state() const { return mState; }
    // Stack index of the traceback handler pushed at creation.
    int tracebackIndex() const { return mTracebackIndex; }

private:
    lua_State* mState = nullptr;
    int mTracebackIndex = 0;
};
