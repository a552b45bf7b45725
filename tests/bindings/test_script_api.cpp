// The whole client script API as the application composes it, every area in
// the class order: the class tables, their bases, collectors and constants,
// and the one class order they are entered in.

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "bindings/ScriptClassOrder.h"
#include "bindings/core/CoreClassTables.h"
#include "bindings/display/DisplayClassTables.h"
#include "bindings/model/ModelClassTables.h"
#include "bindings/particles/ParticlesClassTables.h"
#include "bindings/platform/PlatformClassTables.h"
#include "bindings/render/RenderClassTables.h"
#include "bindings/ui/UIClassTables.h"
#include "bindings/world/WorldClassTables.h"
#include "core/QXXMLTree.h"
#include "display/QXImage.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "model/QXAnimation.h"
#include "model/QXAnimationSet.h"
#include "model/QXMovable.h"
#include "tests/bindings/AllScriptModules.h"
#include "tests/bindings/ScriptClassChecks.h"
#include "tests/bindings/ScriptTestState.h"
#include "tolua++.h"
#include "ui/QXTextField.h"

namespace {

std::vector<ScriptClassGroup> allGroups()
{
    return {coreClassTables(),  renderClassTables(),    displayClassTables(), platformClassTables(),
            modelClassTables(), particlesClassTables(), worldClassTables(),   uiClassTables()};
}

// test.textFieldColors(field): the text, shadow and background colours of
// a text field's format, as "%u %u %u"; no script getter reads them.
int testTextFieldColors(lua_State* L)
{
    auto* field = static_cast<QXTextField*>(tolua_tousertype(L, 1, nullptr));
    if (!field)
        return luaL_error(L, "no text field");
    const QXTextFormat& format = field->getTextFormat();
    lua_pushfstring(L, "%s %s %s", std::to_string(format.color).c_str(), std::to_string(format.shadowColor).c_str(),
                    std::to_string(format.bkColor).c_str());
    return 1;
}

// test.imageMask(image): the image's mask, as the display object it keeps.
int testImageMask(lua_State* L)
{
    auto* image = static_cast<QXImage*>(tolua_tousertype(L, 1, nullptr));
    if (!image)
        return luaL_error(L, "no image");
    tolua_pushusertype(L, image->getMask(), "QXDisplayObject");
    return 1;
}

// Animation sets handed to scripts by test.hitpointAnimSet; the engine makes
// them only from files.
std::vector<std::unique_ptr<QXAnimationSet>>& keptAnimSets()
{
    static std::vector<std::unique_ptr<QXAnimationSet>> kept;
    return kept;
}

// test.hitpointAnimSet(movable, name, seconds): gives the movable an
// animation set whose animation name, which it plays, has one hit point
// that many seconds in (30 frames a second); returns the set.
int testHitpointAnimSet(lua_State* L)
{
    auto* movable = static_cast<QXMovable*>(tolua_tousertype(L, 1, nullptr));
    if (!movable)
        return luaL_error(L, "no movable");
    const std::string name = luaL_checkstring(L, 2);
    keptAnimSets().push_back(std::make_unique<QXAnimationSet>());
    QXAnimationSet* set = keptAnimSets().back().get();
    QXAnimation* anim = set->addAnim(name, "hero", false, 1.0f, 0, 60);
    anim->hitFrames = {static_cast<int32_t>(luaL_checknumber(L, 3) * 30.0)};
    movable->animSet = set;
    movable->animState.name = name;
    tolua_pushusertype(L, set, "QXAnimationSet");
    return 1;
}

// test.addParticleGroup(effect): loads a document of one particle group into
// the effect, as its effect file would.
int testAddParticleGroup(lua_State* L)
{
    auto* effect = static_cast<QXEffectSystem*>(tolua_tousertype(L, 1, nullptr));
    if (!effect)
        return luaL_error(L, "no effect");
    QXXMLTree document;
    document.init("effect");
    std::unique_ptr<QXXML> group(document.insert("group"));
    group->set("name", "glow");
    effect->setResUrl("fx/grouped.effect");
    effect->loadXML(&document);
    return 0;
}

class ScriptApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lua_State* L = script.state();
        lua_getglobal(L, "test");
        lua_pushcfunction(L, testTextFieldColors);
        lua_setfield(L, -2, "textFieldColors");
        lua_pushcfunction(L, testImageMask);
        lua_setfield(L, -2, "imageMask");
        lua_pushcfunction(L, testHitpointAnimSet);
        lua_setfield(L, -2, "hitpointAnimSet");
        lua_pushcfunction(L, testAddParticleGroup);
        lua_setfield(L, -2, "addParticleGroup");
        lua_pop(L, 1);
    }
    void TearDown() override
    {
        keptAnimSets().clear();
        QXEffectDefinitions::clear();
    }

    std::string runLua(const char* name) { return script.runFile(std::string(QX_TEST_DATA_DIR) + "/lua/" + name); }

    ScriptTestState script{allScriptModules()};
};

TEST_F(ScriptApiTest, ClassTablesBasesCollectorsAndConstants)
{
    EXPECT_EQ(runLua("registry.lua"), "");
}

TEST_F(ScriptApiTest, UnsignedArgumentsKeepTheLow32BitsSignedOnesSaturate)
{
    EXPECT_EQ(runLua("unsigned_arguments.lua"), "");
}

TEST_F(ScriptApiTest, NaNIsNoIndex)
{
    EXPECT_EQ(runLua("nan_index.lua"), "");
}

TEST_F(ScriptApiTest, NaNIsNoIndexOfWidgetWorldEffectAndModelLists)
{
    EXPECT_EQ(runLua("nan_index_lists.lua"), "");
}

TEST_F(ScriptApiTest, ClassTablesAnswerForTheirBases)
{
    EXPECT_EQ(runLua("class_inheritance.lua"), "");
}

TEST_F(ScriptApiTest, NumberSettersSetEveryDisplayObjectAndRefuseWhatTheyRefused)
{
    EXPECT_EQ(runLua("number_setters.lua"), "");
}

TEST_F(ScriptApiTest, AnImageMaskIsAShape)
{
    EXPECT_EQ(runLua("image_mask.lua"), "");
}

// Values a hand-written binding hands to the collector pace it as the
// generated ones do: keyframe records made every frame keep a flat heap.
TEST_F(ScriptApiTest, HeapStaysFlatWhenKeyframeRecordsAreMadeEveryFrame)
{
    EXPECT_EQ(runLua("controller_churn.lua"), "");
}

// A render texture dropped to the collector is charged by the target it
// draws into, so the collector runs before hundreds of them (each holding up
// to 32 MB of device memory once drawn) wait for it. Textures have no type
// record of their own: they count as QXObject, and the loop makes no other.
TEST_F(ScriptApiTest, DroppedRenderTexturesPaceTheCollectorByTheirTargets)
{
    const struct {
        const char* form;
        const char* make;
    } cases[] = {
        {"call form", "local t = QXRenderTexture() t:create(1024, 1024)"},
        {"taken over", "local t = QXRenderTexture:new() tolua.takeownership(t) t:create(1024, 1024)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        ASSERT_EQ(script.run("collectgarbage('collect') BASE = test.liveCount('QXObject') MOST = 0"), "");
        ASSERT_EQ(script.run(std::string("for i = 1, 200 do ") + c.make +
                             " MOST = math.max(MOST, test.liveCount('QXObject') - BASE) end\n"
                             "assert(MOST < 20, MOST .. ' dropped render textures lived at once')"),
                  "");
    }
}

// Every area's packages leave its classes with the engine's collector of
// their kind, also where the generator would have entered a collector of its
// own (classes with constructors).
TEST_F(ScriptApiTest, EveryClassKeepsTheEngineCollectorAfterAllPackages)
{
    for (const ScriptClassGroup& group : allGroups())
        EXPECT_EQ(collectorMismatches(script.state(), group), "");
}

// The one order lists each class of the areas once, every class after its
// base and nested classes after their outer class.
TEST(ScriptClassOrderTest, ListsEveryClassOnceAfterItsBase)
{
    const std::vector<const char*>& order = scriptClassOrder();
    std::map<std::string, int> position;
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        EXPECT_TRUE(position.emplace(order[i], i).second) << order[i] << " is listed twice";

    int classes = 0;
    for (const ScriptClassGroup& group : allGroups()) {
        for (const ScriptClass& cls : group) {
            ++classes;
            ASSERT_TRUE(position.count(cls.typeName)) << cls.typeName;
            const int at = position[cls.typeName];
            for (const char* before : {cls.baseName, cls.outerName}) {
                if (*before) {
                    ASSERT_TRUE(position.count(before)) << before;
                    EXPECT_LT(position[before], at) << before << " comes after " << cls.typeName;
                }
            }
        }
    }
    EXPECT_EQ(classes, 158);
    EXPECT_EQ(static_cast<int>(order.size()), classes) << "a class of the order belongs to no area";
}

}  // namespace
