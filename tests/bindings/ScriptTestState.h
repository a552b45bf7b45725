#pragma once

#include <memory>
#include <string>

#include "core/QXScheduler.h"

class EngineModules;
struct lua_State;

// A client script state with the script API of the binding areas entered in
// modules, a scheduler driven by a fake clock, and a `test` table of helpers
// for the Lua-level tests.
class ScriptTestState {
public:
    explicit ScriptTestState(const EngineModules& modules);
    ~ScriptTestState();
    ScriptTestState(const ScriptTestState&) = delete;
    ScriptTestState& operator=(const ScriptTestState&) = delete;

    lua_State* state() const { return mState; }
    // Runs the chunk protected, with the traceback handler; returns the error
    // text, empty on success.
    std::string run(const std::string& code, const std::string& chunkName = "=test");
    std::string runFile(const std::string& path);

private:
    std::unique_ptr<QXScheduler> mScheduler;
    lua_State* mState = nullptr;
};
