// Members read from engine objects through their class tables: once a name
// has been read, a script that replaces, adds, removes or shadows a member
// is still answered with the member as it stands now.

#include <gtest/gtest.h>

#include "bindings/core/CoreBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"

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

}  // namespace
