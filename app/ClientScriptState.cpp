#include "app/ClientScriptState.h"

#include <lua.hpp>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "core/LuaScriptLoader.h"
#include "core/QXRandomScript.h"

ClientScriptState::ClientScriptState(const EngineModules& modules)
{
    mState = luaL_newstate();
    luaL_openlibs(mState);
    QXRandomScript::install(mState);
    LuaScriptLoader::install(mState);
    lua_pushcfunction(mState, luaTracebackHandler);
    mTracebackIndex = lua_gettop(mState);
    toluafixInit(mState);
    registerScriptApi(mState, modules);
    ScriptHost::attach(mState);
}

ClientScriptState::~ClientScriptState()
{
    // Objects the collectors free while the state closes need no script
    // value cleared, and handles the engine still holds must not call in.
    ScriptHost::detach(mState);
    lua_close(mState);
}
