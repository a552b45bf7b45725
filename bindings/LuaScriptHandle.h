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

    // Passes arg as a typeName object when argClass is that class or derives
    // from it, otherwise as an argClass object; without a typeName, or with no
    // class the state knows, as a light userdata (nil for null).
    void executeTyped(void* arg, const char* argClass) override;
    // The Lua function's address; two handles over the same function are the
    // same listener. Taken when the handle is made: the reference keeps the
    // function (and so its address) for as long as the handle lives, and a
    // listener lookup asks it once per comparison.
    std::intptr_t functionId() const override { return mFunctionId; }

    lua_State* state() const { return mState; }

    // The script class of the value at index, for handing it on to a script
    // function: the class the runtime knows the value as, or an engine
    // object's own record when it derives from that. Empty for a value of no
    // class.
    static std::string valueClass(lua_State* L, int index);
    // Whether className is an event record's class: records live only for
    // their dispatch.
    static bool isEventClass(lua_State* L, const char* className);

private:
    lua_State* mState;
    std::intptr_t mFunctionId = 0;
    // How an argument of class mArgClass goes to the function, worked out at
    // its first call: class tables never change once registered, and a
    // handle is mostly called with one class.
    bool mClassKnown = false;
    std::string mArgClass;
    // Empty for plain data.
    std::string mPushedClass;
    bool mTransient = false;
};
