// Members read from engine objects through their class tables: once a name
// has been read, a script that replaces, adds, removes or shadows a member
// is still answered with the member as it stands now.

#include <gtest/gtest.h>

#include <lua.hpp>

#include "bindings/ScriptMethodCache.h"
#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

namespace {

const EngineModules& coreModules()
{
    registerCoreModule(testModules());
    registerCoreBindings(testModules());
    return testModules();
}

struct MemberChange {
    const char* name;
    // Run after each object's member has been called once.
    const char* change;
    // Asserts on the objects data (a QXData) and vector (a QXObjectVector).
    const char* check;
};

class ScriptMethodCacheTest : public ::testing::TestWithParam<MemberChange> {
protected:
    ScriptTestState script{coreModules()};
};

TEST_P(ScriptMethodCacheTest, ReadsTheMemberAsItStandsNow)
{
    const MemberChange& c = GetParam();
    // Each member is read twice before the change, so whatever is kept from
    // the first read is in use when the change comes.
    ASSERT_EQ(script.run("data = QXData() vector = QXObjectVector() other = QXData() "
                         "for i = 1, 2 do "
                         "  data:setInt(i) assert(data:getInt() == i) "
                         "  assert(data:isTypeOf(QXData.sType)) assert(data:isTypeAs(QXObject.sType)) "
                         "  assert(vector:isTypeAs(QXObject.sType)) assert(other:getNumber() == 0) "
                         "  data:retain() data:release() "
                         "end"),
              "");
    ASSERT_EQ(script.run(c.change), "");
    EXPECT_EQ(script.run(c.check), "");
}

const MemberChange kChanges[] = {
    {"ReplacedInTheClassItself", "QXData.getInt = function(self) return 42 end",
     "assert(data:getInt() == 42, 'the replaced member is called')"},
    {"ReplacedInTheBaseClass", "QXObject.isTypeOf = function(self, type) return 'replaced' end",
     "assert(data:isTypeOf(QXData.sType) == 'replaced') assert(vector:isTypeOf(QXData.sType) == 'replaced')"},
    {"AddedToTheClassOverTheBase", "function QXData:isTypeAs(type) return 'data' end",
     "assert(data:isTypeAs(QXObject.sType) == 'data', 'the added member hides the base one') "
     "assert(vector:isTypeAs(QXObject.sType) == true, 'a sibling class keeps the base member')"},
    {"RemovedFromTheClass", "QXData.setInt = nil",
     "assert(data.setInt == nil) assert(not pcall(function() data:setInt(3) end))"},
    {"ShadowedByTheObjectsOwnField", "data.getNumber = function(self) return 'own' end",
     "assert(data:getNumber() == 'own') assert(other:getNumber() == 0, 'only that object has the field')"},
};

INSTANTIATE_TEST_SUITE_P(Members, ScriptMethodCacheTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<MemberChange>& info) { return info.param.name; });

TEST(ScriptMethodCache, VariablesAndMissingNamesStillAnswerThroughTheClassTables)
{
    ScriptTestState script{coreModules()};
    EXPECT_EQ(script.run("local data = QXData() "
                         "for i = 1, 2 do "
                         "  assert(data.sType == QXData.sType, 'a class variable read through an object') "
                         "  assert(data.noSuchMember == nil) assert(data[1] == nil) "
                         "end "
                         "function QXObject:noSuchMember() return 'now there' end "
                         "assert(data:noSuchMember() == 'now there', 'a name added after a miss is found')"),
              "");
}

// A member found in a base is remembered per class; one added to a class in
// between must hide it, again after each time the memory was refilled.
TEST(ScriptMethodCache, AMemberAddedBetweenTheClassAndTheBaseHidesTheBaseOne)
{
    ScriptTestState script{coreModules()};
    EXPECT_EQ(script.run("local tween = QXTween() "
                         "for round = 1, 3 do "
                         "  assert(tween:isTypeAs(QXObject.sType) == true, 'the base member') "
                         "  function QXAnimatable:isTypeAs(type) return round end "
                         "  assert(tween:isTypeAs(QXObject.sType) == round, 'the member in between') "
                         "  QXAnimatable.isTypeAs = nil "
                         "end"),
              "");
}

// Keys the runtime reads as numbers take its index path even when a class
// table holds them; objects with fields of their own are always answered by
// the runtime, so both kinds of object of the class must agree. The class
// table is `cls`; its objects are `plain` and `peered`.
const char kNumberKeys[] =
    "keys = { '1', ' 2', '0x10', 'inf', 'INF', 'nan', 'Infinity', 'info', 'nana', '_x', 'x1', '' }";
const char kNumberKeysAgree[] =
    "peered.ownField = true "
    "for round = 1, 2 do "
    "  for _, key in ipairs(keys) do "
    "    assert(plain[key] == peered[key], key .. ': ' .. tostring(plain[key]) .. ' against ' .. "
    "tostring(peered[key])) "
    "  end "
    "end "
    "assert(plain.info == 'member info' and plain['1'] == nil, 'both paths are taken')";

TEST(ScriptMethodCache, KeysReadAsNumbersAddedByAScriptAnswerAsTheRuntimeDoes)
{
    ScriptTestState script{coreModules()};
    ASSERT_EQ(script.run(kNumberKeys), "");
    ASSERT_EQ(script.run("cls, plain, peered = QXData, QXData(), QXData() "
                         "assert(plain:getInt() == 0) "
                         "for _, key in ipairs(keys) do cls[key] = 'member ' .. key end"),
              "");
    EXPECT_EQ(script.run(kNumberKeysAgree), "");
}

int collectNothing(lua_State*)
{
    return 0;
}

// The C function answering member reads on the objects of a class.
lua_CFunction indexFunction(lua_State* L, const char* className)
{
    luaL_getmetatable(L, className);
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 2);
    return function;
}

TEST(ScriptMethodCache, KeysReadAsNumbersInAClassFrontedLaterAnswerAsTheRuntimeDoes)
{
    ScriptTestState script{coreModules()};
    lua_State* L = script.state();
    // A class entered after the host attached, holding the keys before it is
    // fronted.
    tolua_usertype(L, "NumberKeysProbe");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, "NumberKeysProbe", "NumberKeysProbe", "QXData", collectNothing);
    tolua_endmodule(L);
    static int objects[2];
    tolua_pushusertype(L, &objects[0], "NumberKeysProbe");
    lua_setglobal(L, "plain");
    tolua_pushusertype(L, &objects[1], "NumberKeysProbe");
    lua_setglobal(L, "peered");
    ASSERT_EQ(script.run(kNumberKeys), "");
    ASSERT_EQ(script.run("cls = NumberKeysProbe "
                         "for _, key in ipairs(keys) do rawset(cls, key, 'member ' .. key) end"),
              "");
    const lua_CFunction runtimeIndex = indexFunction(L, "NumberKeysProbe");
    ScriptMethodCache::install(L);
    EXPECT_NE(indexFunction(L, "NumberKeysProbe"), runtimeIndex) << "installing again fronts the class entered since";
    EXPECT_EQ(script.run(kNumberKeysAgree), "");
}

}  // namespace
