#pragma once

// Running script text in tests of the script API: a chunk is loaded and called
// with the engine's traceback handler, and the test compares the result with
// "" so that a failed assert shows its message and stack. The frame-stepping
// function scripts call as test.run(ms, steps) is shared too.
// Header-only: the test binary links Lua and the bindings already.

#include <lua.hpp>
#include <string>

#include "bindings/LuaProtectedCall.h"
#include "core/ScriptNumber.h"

// "" when the chunk loaded and ran; else the error (with its traceback), which
// is taken off the stack.
inline std::string runLuaChunk(lua_State* L, const char* chunk)
{
    std::string error;
    if (luaL_loadstring(L, chunk) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_pop(L, 1);
    }
    return error;
}

// The same for a script file.
inline std::string runLuaFile(lua_State* L, const std::string& path)
{
    std::string error;
    if (luaL_loadfile(L, path.c_str()) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
        error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_pop(L, 1);
    }
    return error;
}

// The frame count of test.run(ms, steps): the argument at index, 1 when it is
// absent; like every script number made an integer, it saturates (a huge or
// infinite count is INT_MAX frames, NaN none).
inline int luaStepCount(lua_State* L, int index)
{
    return ScriptNumber::toInteger<int>(luaL_optnumber(L, index, 1));
}

// test.run(ms, steps): steps frames of ms each on *engine, each ended as the
// stage ends its frame. engine points at the fixture's engine while it runs.
template <class Engine, Engine** engine>
int luaRunEndedFrames(lua_State* L)
{
    const float ms = static_cast<float>(luaL_checknumber(L, 1));
    const int steps = luaStepCount(L, 2);
    for (int i = 0; i < steps; ++i) {
        (*engine)->frame(ms);
        (*engine)->endFrame();
    }
    return 0;
}
