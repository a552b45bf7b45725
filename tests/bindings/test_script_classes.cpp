// Entering class tables: the one class order decides in which order classes
// are entered, whichever area brings them and however it lists them, and a
// composition that breaks the order is refused.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "bindings/ScriptClasses.h"
#include "bindings/ScriptCollectors.h"
#include "bindings/ScriptTypes.h"
#include "tolua++.h"

namespace {

// One whole and one fractional value: their sum, 42.5, shows that both arrive in Lua as numbers.
const ScriptConstant kObjectConstants[] = {{"ANSWER", 42}, {"HALF", 0.5}};

// Type names QXObject as its outer class, not as its base, and stands before it in the list.
const ScriptClass kObjectRoot[] = {
    {"Type", "QXObject::Type", "", "QXObject", ScriptCollector::None, {}},
    {"QXObject", "QXObject", "", "", ScriptCollector::Object, kObjectConstants},
};
// Listed against the class order: entering follows the order, not the list.
const ScriptClass kDispatchers[] = {
    {"QXEventDispatcher", "QXEventDispatcher", "QXAnimatable", "", ScriptCollector::None, {}},
    {"QXAnimatable", "QXAnimatable", "QXObject", "", ScriptCollector::None, {}},
};
// The base QXObject is left out on purpose, so entering this group into a fresh state must fail.
const ScriptClass kAnimatableOnly[] = {
    {"QXAnimatable", "QXAnimatable", "QXObject", "", ScriptCollector::None, {}},
};
const ScriptClass kTypeOnly[] = {
    {"Type", "QXObject::Type", "", "QXObject", ScriptCollector::None, {}},
};
// Without a base, this entry can only be refused for its unknown name.
const ScriptClass kUnknown[] = {
    {"QXNothing", "QXNothing", "", "", ScriptCollector::None, {}},
};
// The root without its nested Type, so that Type can be brought in later by a separate group.
const ScriptClass kObjectOnly[] = {
    {"QXObject", "QXObject", "", "", ScriptCollector::Object, {}},
};

class ScriptClassEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        tolua_open(L);
        registerScriptTypes(L);
    }
    void TearDown() override { lua_close(L); }

    // The wiring fault entering the group raises; empty when it enters.
    std::string faultOf(ScriptClassGroup group)
    {
        // The message is copied into the returned string while the exception is alive. Anything
        // but a logic_error passes through and fails the test.
        try {
            enterScriptClasses(L, group);
        } catch (const std::logic_error& fault) {
            return fault.what();
        }
        return std::string();
    }

    // The value of a Lua expression as text.
    std::string eval(const std::string& expression)
    {
        // tostring turns nil and booleans into text; lua_tostring alone would give a null pointer
        // for them.
        const std::string code = "return tostring(" + expression + ")";
        // A syntax or runtime error comes back as text, so the failed expectation prints it. The
        // message is popped to keep the stack level.
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

TEST_F(ScriptClassEntryTest, AreasEnterInTheClassOrderAndShareTheirRootsTables)
{
    ASSERT_EQ(faultOf(kObjectRoot), "");
    ASSERT_EQ(faultOf(kDispatchers), "");
    // Two classes from each group; the nested Type counts as one.
    EXPECT_EQ(enteredScriptClassCount(L), 4);

    EXPECT_EQ(eval("getmetatable(QXEventDispatcher) == QXAnimatable and getmetatable(QXAnimatable) == QXObject"),
              "true");
    EXPECT_EQ(eval("rawget(QXObject, 'Type') == debug.getregistry()['QXObject::Type']"), "true")
        << "the nested class lives in its outer class's table";
    // The const variant has a registry table of its own, so it is checked as well. rawget keeps an
    // inherited field from passing for the table's own.
    const char* const sharing[] = {"QXAnimatable", "QXEventDispatcher", "const QXEventDispatcher"};
    for (const char* name : sharing) {
        EXPECT_EQ(eval(std::string("rawget(debug.getregistry()['") + name +
                       "'], 'tolua_ubox') == rawget(QXObject, 'tolua_ubox')"),
                  "true")
            << name << " shares the userdata table of its root";
    }
    EXPECT_EQ(eval("QXObject.ANSWER + QXObject.HALF"), "42.5");
    EXPECT_EQ(eval("rawget(QXAnimatable, 'ANSWER')"), "nil") << "constants stay in their own class table";

    // This pushes the registry table stored under the type name, which then lies at -2 below the
    // key.
    luaL_getmetatable(L, "QXObject");
    lua_pushstring(L, ".collector");
    lua_rawget(L, -2);
    EXPECT_EQ(lua_tocfunction(L, -1), &collectObject);
    lua_pop(L, 2);
    EXPECT_EQ(eval("rawget(QXAnimatable, '.collector')"), "nil");
}

TEST_F(ScriptClassEntryTest, CompositionsAgainstTheOrderAreRefused)
{
    struct Case {
        const char* what;
        std::vector<ScriptClassGroup> groups;  // entered in turn
        const char* fault;
    };
    // In the last case QXObject, QXAnimatable and QXEventDispatcher enter without fault, and Type
    // then arrives behind classes it should precede.
    const Case cases[] = {
        {"a class before its base", {kAnimatableOnly}, "script class QXAnimatable comes before its base QXObject"},
        {"a class outside the order", {kUnknown}, "script class QXNothing is not in the class order"},
        {"an area after one that follows it",
         {kObjectOnly, kDispatchers, kTypeOnly},
         "script class QXObject::Type comes too late: its area is registered after an area that follows it in the "
         "order"},
    };
    for (const Case& c : cases) {
        // Each case needs a state with no classes entered. The fixture's own TearDown closes the
        // state of the last case.
        TearDown();
        SetUp();
        std::string fault;
        for (const ScriptClassGroup& group : c.groups) {
            // The first fault ends the sequence, so a group refused too early shows up as the
            // wrong message.
            if (fault.empty())
                fault = faultOf(group);
        }
        EXPECT_EQ(fault, c.fault) << c.what;
    }
}

}  // namespace
