#pragma once

#include <cstdint>
#include <string>

#include "core/QXFunction.h"

struct lua_State;

// A function handle that calls a Lua function of the client state by its
// reference id. A script error inside the call is printed and swallowed, so
// the engine operation that fired the callback carries on.
class LuaScriptHandle : public QXFunction::ScriptHandle {
public:
    LuaScriptHandle(lua_State* L, int refId, std::string typeName);
    // Releases the function reference, so the Lua function can be collected.
    ~LuaScriptHandle() override;

    // Passes arg as a typeName object when typeName is set, otherwise as a
    // light userdata (nil for null).
    void execute(void* arg) override;
    // The Lua function's address; two handles over the same function are the
    // same listener.
    std::intptr_t functionId() const override;

    lua_State* state() const { return mState; }

private:
    lua_State* mState;
    // The argument is an event record, which lives only for its dispatch:
    // its script value is cleared once the function returns, so a record
    // kept by the script is never read after its producer has reused or
    // freed the memory (nor mistaken for an earlier record at that address).
    bool mTransientArgument = false;
};
