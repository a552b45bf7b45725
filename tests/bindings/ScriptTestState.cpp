#include "tests/bindings/ScriptTestState.h"

#include <lua.hpp>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "core/EngineModules.h"
#include "core/LuaScriptLoader.h"
#include "core/QXData.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXLifetime.h"
#include "core/QXMouseEvent.h"
#include "core/QXObject.h"
#include "core/QXPoint.h"
#include "core/QXRandomScript.h"
#include "core/QXTween.h"
#include "tolua++.h"

namespace {

// test.advance(ms): one scheduler tick of ms milliseconds.
int testAdvance(lua_State* L)
{
    QXScheduler::instance()->advance(static_cast<float>(luaL_checknumber(L, 1)));
    // As the frame loop does: what waited for the tick to return goes now.
    QXLifetime::flush();
    return 0;
}

// test.liveCount(typeName): the record's live-instance count.
int testLiveCount(lua_State* L)
{
    QXObject::Type* type = QXObject::TYPE(luaL_checkstring(L, 1));
    lua_pushinteger(L, type ? type->liveCount : -1);
    return 1;
}

// test.engineDelete(object): the engine frees an object a script holds.
int testEngineDelete(lua_State* L)
{
    delete static_cast<QXObject*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

// test.dispatch(dispatcher, code [, keyCode]): dispatches an event record
// of that code (a keyboard record when a key code is given).
int testDispatch(lua_State* L)
{
    auto* dispatcher = static_cast<QXEventDispatcher*>(tolua_tousertype(L, 1, nullptr));
    const int code = static_cast<int>(luaL_checkinteger(L, 2));
    if (lua_gettop(L) >= 3) {
        QXKeyboardEvent event;
        event.init(dispatcher, code);
        event.keyCode = static_cast<int>(luaL_checkinteger(L, 3));
        event.charText = "a";
        dispatcher->dispatch(&event);
    } else {
        QXEvent event(dispatcher, code);
        dispatcher->dispatch(&event);
    }
    return 0;
}

// test.dispatchMouse(dispatcher, code, x, y): dispatches a mouse record
// whose local position is (x, y). The record lives on this function's stack,
// as the input code's records do.
int testDispatchMouse(lua_State* L)
{
    auto* dispatcher = static_cast<QXEventDispatcher*>(tolua_tousertype(L, 1, nullptr));
    QXMouseEvent event;
    event.init(dispatcher, static_cast<int>(luaL_checkinteger(L, 2)));
    event.localPos = QXPoint(static_cast<float>(luaL_checknumber(L, 3)), static_cast<float>(luaL_checknumber(L, 4)));
    dispatcher->dispatch(&event);
    return 0;
}

// test.pointXY(point): the coordinates of a QXPoint value.
int testPointXY(lua_State* L)
{
    const auto* point = static_cast<const QXPoint*>(tolua_tousertype(L, 1, nullptr));
    if (!point)
        return luaL_error(L, "no point");
    lua_pushnumber(L, point->x);
    lua_pushnumber(L, point->y);
    return 2;
}

// test.functionRefs(): the number of live entries of the function table.
int testFunctionRefs(lua_State* L)
{
    lua_pushstring(L, "toluafix_refid_function_mapping");
    lua_rawget(L, LUA_REGISTRYINDEX);
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++count;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushinteger(L, count);
    return 1;
}

int testLastRefId(lua_State* L)
{
    lua_pushinteger(L, toluafixLastId());
    return 1;
}

// test.classCount(): what the registration says it enters.
int testClassCount(lua_State* L)
{
    lua_pushinteger(L, scriptClassCount(L));
    return 1;
}

// test.pendingFrees(): frees waiting for the end of the running call.
int testPendingFrees(lua_State* L)
{
    lua_pushinteger(L, QXLifetime::pending());
    return 1;
}

const luaL_Reg kTestFunctions[] = {
    {"advance", testAdvance},
    {"liveCount", testLiveCount},
    {"engineDelete", testEngineDelete},
    {"dispatch", testDispatch},
    {"dispatchMouse", testDispatchMouse},
    {"pointXY", testPointXY},
    {"functionRefs", testFunctionRefs},
    {"lastRefId", testLastRefId},
    {"classCount", testClassCount},
    {"pendingFrees", testPendingFrees},
    {nullptr, nullptr},
};

}  // namespace

ScriptTestState::ScriptTestState(const EngineModules& modules) : mScheduler(std::make_unique<QXScheduler>())
{
    mState = luaL_newstate();
    luaL_openlibs(mState);
    QXRandomScript::install(mState);
    LuaScriptLoader::install(mState);
    toluafixInit(mState);
    registerScriptApi(mState, modules);
    ScriptHost::attach(mState);
    luaL_register(mState, "test", kTestFunctions);
    lua_pop(mState, 1);
}

ScriptTestState::~ScriptTestState()
{
    // Collect the script-owned objects while the tracker still sees the
    // state, then close it; engine objects outliving it are the engine's.
    lua_gc(mState, LUA_GCCOLLECT, 0);
    ScriptHost::detach(mState);
    lua_close(mState);
    QXTween::drainPool();
    mScheduler.reset();
}

std::string ScriptTestState::run(const std::string& code, const std::string& chunkName)
{
    if (luaL_loadbuffer(mState, code.data(), code.size(), chunkName.c_str()) != 0) {
        std::string error = lua_tostring(mState, -1);
        lua_pop(mState, 1);
        return error;
    }
    if (luaCallWithTraceback(mState, 0, 0) != 0) {
        const char* error = lua_tostring(mState, -1);
        std::string text = error ? error : "(non-string error)";
        lua_pop(mState, 1);
        return text;
    }
    return std::string();
}

std::string ScriptTestState::runFile(const std::string& path)
{
    if (LuaScriptLoader::loadFile(mState, path.c_str()) != 0) {
        std::string error = lua_tostring(mState, -1);
        lua_pop(mState, 1);
        return error;
    }
    if (luaCallWithTraceback(mState, 0, 0) != 0) {
        std::string error = lua_tostring(mState, -1);
        lua_pop(mState, 1);
        return error;
    }
    return std::string();
}
