// The function-reference registry and script function handles.

#include <climits>
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "bindings/LuaScriptHandle.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXData.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

namespace {

// Handles pass event records as values of the core classes.
const EngineModules& coreModules()
{
    registerCoreModule(testModules());
    registerCoreBindings(testModules());
    return testModules();
}

class ScriptHostTest : public ::testing::Test {
protected:
    // Stores the global function `name` and returns its reference id.
    int reference(const char* name)
    {
        lua_State* L = script.state();
        lua_pushnil(L);  // index 1: the registry stores the value at index 2
        lua_getglobal(L, name);
        const int id = toluafixAddFunction(L);
        lua_pop(L, 2);
        return id;
    }

    ScriptTestState script{coreModules()};
};

TEST_F(ScriptHostTest, ReferenceIdsCountUpAndAreNeverReused)
{
    ASSERT_EQ(script.run("function f() end function g() end"), "");
    lua_State* L = script.state();
    const int top = lua_gettop(L);
    const int before = toluafixLastId();
    const int first = reference("f");
    const int second = reference("g");
    EXPECT_EQ(first, before + 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(lua_gettop(L), top);

    toluafixPushFunction(L, first);
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
    toluafixRemoveFunction(L, first);
    toluafixPushFunction(L, first);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(reference("f"), second + 1) << "a removed id is not handed out again";
    EXPECT_EQ(lua_gettop(L), top);
}

// Past the last int the count starts again from 1, passing over every id
// that still holds a function, so an id is never handed out twice at once.
TEST_F(ScriptHostTest, ReferenceIdsGoOnPastTheEndOfTheirRange)
{
    ASSERT_EQ(script.run("function a() return 'a' end function b() return 'b' end "
                         "function c() return 'c' end function d() return 'd' end"),
              "");
    lua_State* L = script.state();
    const int kept = toluafixLastId();
    toluafixSetLastId(0);
    const int first = reference("a");
    const int second = reference("b");
    toluafixSetLastId(INT_MAX - 1);
    const int last = reference("c");
    const int wrapped = reference("d");
    toluafixSetLastId(kept);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(last, INT_MAX);
    EXPECT_EQ(wrapped, 3) << "ids 1 and 2 still hold functions";
    const struct {
        int id;
        const char* name;
    } expected[] = {{first, "a"}, {second, "b"}, {last, "c"}, {wrapped, "d"}};
    for (const auto& e : expected) {
        toluafixPushFunction(L, e.id);
        ASSERT_TRUE(lua_isfunction(L, -1)) << e.id;
        lua_call(L, 0, 1);
        EXPECT_STREQ(lua_tostring(L, -1), e.name) << e.id;
        lua_pop(L, 1);
    }
    for (const auto& e : expected)
        toluafixRemoveFunction(L, e.id);
}

TEST_F(ScriptHostTest, CheckFunctionFillsTheErrorRecord)
{
    lua_State* L = script.state();
    tolua_Error err{};
    lua_settop(L, 0);
    lua_pushnil(L);
    EXPECT_FALSE(toluafixCheckFunction(L, 2, "LUA_FUNCTION", 0, &err)) << "nothing at index 2";
    EXPECT_EQ(err.index, 2);
    EXPECT_EQ(err.array, 0);
    EXPECT_STREQ(err.type, "[not function]");
    lua_pushnumber(L, 1);
    EXPECT_FALSE(toluafixCheckFunction(L, 2, "LUA_FUNCTION", 0, &err));
    lua_settop(L, 1);
    lua_getglobal(L, "print");
    EXPECT_TRUE(toluafixCheckFunction(L, 2, "LUA_FUNCTION", 0, &err));
    lua_settop(L, 0);
}

TEST_F(ScriptHostTest, HandlesCallTheirFunctionAndReportErrors)
{
    ASSERT_EQ(script.run("calls = {} function record(arg) calls[#calls + 1] = tostring(arg) end "
                         "function fail() error('inside listener') end"),
              "");
    lua_State* L = script.state();
    {
        QXFunction typed(new LuaScriptHandle(L, reference("record"), "QXData"));
        typed.execute(nullptr);
        QXFunction plain(new LuaScriptHandle(L, reference("record"), ""));
        plain.execute(nullptr);
        int marker = 0;
        plain.execute(&marker);
        EXPECT_TRUE(typed.sameCallable(plain)) << "one Lua function, one listener";
    }
    EXPECT_EQ(script.run("assert(calls[1] == 'nil' and calls[2] == 'nil' and calls[3]:find('userdata'))"), "");

    QXFunction failing(new LuaScriptHandle(L, reference("fail"), ""));
    testing::internal::CaptureStdout();
    failing.execute(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[LUA ERROR] test:1: inside listener", 0), 0u) << out;
    EXPECT_NE(out.find("stack traceback:"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0) << "the stack is left as it was";
}

// The type name comes from the script (QXFunction's second argument): one
// that names no script type must not bring the engine down when the handle runs.
TEST_F(ScriptHostTest, HandleWithUnknownTypeNamePassesPlainData)
{
    ASSERT_EQ(script.run("seen = {} function record(arg) seen[#seen + 1] = type(arg) end"), "");
    lua_State* L = script.state();
    int marker = 0;
    for (const char* typeName : {"NoSuchType", "5"}) {
        QXFunction function(new LuaScriptHandle(L, reference("record"), typeName));
        function.execute(&marker);
        function.execute(nullptr);
    }
    EXPECT_EQ(script.run("assert(#seen == 4, #seen) for i = 1, 4, 2 do "
                         "assert(seen[i] == 'userdata' and seen[i + 1] == 'nil', seen[i]) end"),
              "");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptHostTest, HandleWithoutFunctionSaysSo)
{
    ASSERT_EQ(script.run("function f() end"), "");
    lua_State* L = script.state();
    const int id = reference("f");
    auto* handle = new LuaScriptHandle(L, id, "");
    QXFunction function(handle);
    const std::intptr_t identity = handle->functionId();
    EXPECT_NE(identity, 0);
    toluafixRemoveFunction(L, id);
    // Its identity is the one it was made with: listener tables look
    // handles up by it.
    EXPECT_EQ(handle->functionId(), identity);
    testing::internal::CaptureStdout();
    function.execute(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[LUA ERROR] function refid '" + std::to_string(id) + "' does not reference a Lua function");
}

TEST_F(ScriptHostTest, ReleasingTheLastCopyDropsTheReference)
{
    ASSERT_EQ(script.run("function f() end"), "");
    lua_State* L = script.state();
    const int id = reference("f");
    {
        QXFunction function(new LuaScriptHandle(L, id, ""));
        QXFunction copy = function;
    }
    toluafixPushFunction(L, id);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

// A listener may drop the last reference to its own handle (deleting the
// scheduled call or dispatcher that held it); the handle must not be touched
// once the Lua function has run, yet the event value is still cleared.
QXFunction* holderOfTheRunningHandle = nullptr;

int dropRunningHandle(lua_State*)
{
    holderOfTheRunningHandle->reset();
    return 0;
}

TEST_F(ScriptHostTest, HandleReleasedByItsOwnCallFinishesSafely)
{
    lua_State* L = script.state();
    lua_register(L, "dropRunningHandle", dropRunningHandle);
    ASSERT_EQ(script.run("function selfRemoving(event) kept = event dropRunningHandle() end"), "");
    QXEvent event(nullptr, QXEvent::COMPLETE);
    {
        QXFunction holder(new LuaScriptHandle(L, reference("selfRemoving"), "QXEvent"));
        holderOfTheRunningHandle = &holder;
        holder.execute(&event, event.scriptClass());
        holderOfTheRunningHandle = nullptr;
        EXPECT_FALSE(holder.hasHandle());
    }
    EXPECT_EQ(script.run("assert(tolua.isnull(kept), 'the event value outlived its dispatch')"), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Types without a class table of their own keep their script values in the
// runtime's common table; freeing the object clears those too.
TEST_F(ScriptHostTest, ObjectsPushedUnderTypesWithoutTablesAreCleared)
{
    lua_State* L = script.state();
    auto* object = new QXData();
    tolua_pushusertype(L, object, "QXMesh");
    void** slot = static_cast<void**>(lua_touserdata(L, -1));
    lua_setglobal(L, "mesh");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, object);
    delete object;
    EXPECT_EQ(*slot, nullptr) << "the value was cleared";
}

// Engine objects can keep handles past the state's end (listeners of the
// stage at exit): they must not call into a closed state.
TEST(ScriptHostLifetimeTest, HandlesOutlivingTheStateStayQuiet)
{
    QXFunction survivor;
    {
        ScriptTestState script(coreModules());
        ASSERT_EQ(script.run("function f() error('must not run') end"), "");
        lua_State* L = script.state();
        lua_pushnil(L);
        lua_getglobal(L, "f");
        survivor = QXFunction(new LuaScriptHandle(L, toluafixAddFunction(L), ""));
        lua_pop(L, 2);
    }
    EXPECT_EQ(ScriptHost::state(), nullptr);
    testing::internal::CaptureStdout();
    survivor.execute(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
