#include "app/ClientScriptState.h"

#include <lua.hpp>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "core/LuaScriptLoader.h"
#include "core/QXRandomScript.h"
#include "core/ScriptCallGuard.h"

ClientScriptState::ClientScriptState(const EngineModules& modules)
{
    mState = luaL_newstate();
    luaL_openlibs(mState);
    QXRandomScript::install(mState);
    LuaScriptLoader::install(mState);
    ScriptCallGuard::push<&luaTracebackHandler>(mState, "traceback");
    mTracebackIndex = lua_gettop(mState);
    toluafixInit(mState);
    registerScriptApi(mState, modules);
    ScriptHost::attach(mState);
}

ClientScriptState::~ClientScriptState()
{
    // Handles the engine still holds must not call in while the state
    // closes; the values of objects one collector's free takes with it are
    // still cleared, so their own collectors free nothing twice.
    ScriptHost::close(mState);
}
