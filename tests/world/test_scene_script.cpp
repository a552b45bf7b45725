// The scene's script API, run as Lua chunks of plain asserts.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "bindings/LuaProtectedCall.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXScheduler.h"
#include "render/null/NullContext.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"
#include "world/WorldModule.h"

namespace {

class SceneScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWorldModule(testModules());
        registerWorldBindings(testModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
    }
    void TearDown() override
    {
        ScriptHost::detach(L);
        lua_close(L);
    }

    std::string run(const char* chunk)
    {
        std::string error;
        if (luaL_loadstring(L, chunk) != 0 || luaCallWithTraceback(L, 0, 0) != 0) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
            lua_pop(L, 1);
        }
        return error;
    }

    NullContext context{64, 64};
    QXScheduler scheduler;
    lua_State* L = nullptr;
};

TEST_F(SceneScriptTest, EmptySceneAndItsTerrainFromAScript)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        assert(scene:getType() == QXScene.sType)
        assert(scene:getTerrain() == nil and scene:getMap() == nil)
        assert(scene:getScenePercent() == 0)
        assert(scene:getTerrainHeight(1, 1) == 0 and scene:getSceneTreeHeight(1, 1, 100) == 0)
        scene:initWithEmpty(4, 3, 8, 32, 32)
        assert(scene:getSceneWidth() == 1024 and scene:getSceneHeight() == 768)
        assert(scene:isInited())
        assert(scene:getTerrain():getCol() == 4)
        assert(scene:getMap():getAStar():getTileSizeX() == 32)
        assert(scene:getTerrainLayer() == nil and scene:getWaterLayer() ~= nil)
        assert(scene:getSceneObjAt(-1) == nil and scene:getSceneObjAt(0) == nil)
        assert(scene:getLampAt(scene:getLampSize()) == nil)
        assert(scene:getLampLight(0, 0) == nil)
        -- The chunks of an empty scene are built at once: nothing to wait for.
        assert(scene:getScenePercent() == 1)
    )"),
              "");
}

TEST_F(SceneScriptTest, HeightBrushThenGenTerrainHeight)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        scene:initWithEmpty(2, 2, 8, 32, 32, 2)
        local terrain = scene:getTerrain()
        assert(terrain:getExportSize() == 2)
        local p = QXPoint:new_local(256, 256)
        assert(terrain:getHeightVal(256, 256, false) == 0)
        QXTerrainEditor:increaseHeightVals(terrain, p, 100, 10)
        local raised = terrain:getHeightVal(256, 256, false)
        assert(raised > 0, "the brush raises the drawn heights")
        assert(terrain:getHeightVal(256, 256, true) == 0, "ground heights wait for genTerrainHeight")
        assert(scene:getTerrainHeight(256, 256) == 0)
        scene:genTerrainHeight()
        assert(terrain:getHeightVal(256, 256, true) == raised)
        assert(scene:getTerrainHeight(256, 256) == raised)
    )"),
              "");
}

TEST_F(SceneScriptTest, RecordsAddMoveAndDelete)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        scene:initWithEmpty(1, 1, 4, 16, 16)
        local a, b, c = QXObj3D:new(), QXObj3D:new(), QXObj3D:new()
        a.name, b.name, c.name = "A", "B", "C"
        assert(scene:addSceneObj(a) ~= nil and scene:addSceneObj(b) ~= nil and scene:addSceneObj(c) ~= nil)
        assert(scene:addSceneObj(a) == nil, "one record per entity")
        local function order()
            local s = ""
            for i = 0, scene:getSceneObjSize() - 1 do s = s .. scene:getSceneObjAt(i).obj.name end
            return s
        end
        assert(scene:switchSceneObj(2, 0) and order() == "CAB")
        assert(scene:switchSceneObj(0, 99) and order() == "ABC")
        assert(not scene:switchSceneObj(1, 1) and not scene:switchSceneObj(-1, 0) and not scene:switchSceneObj(3, 0))
        assert(scene:findSceneObjIndex(b) == 1 and scene:getSceneObj(c) == scene:getSceneObjAt(2))
        assert(scene:delSceneObj(b) and order() == "AC")
        assert(not scene:delSceneObj(b) and not scene:delSceneObj(nil))
        assert(scene:findSceneObjIndex(b) == -1)
        local marker = QXObj3D:new()
        local lamp = scene:addLamp(marker)
        assert(lamp ~= nil and scene:addLamp(marker) == nil and scene:getLampSize() == 1)
        assert(not scene:delLamp(1) and not scene:delLamp(-1))
        assert(scene:delLamp(0) and scene:getLampSize() == 0)
    )"),
              "");
}

}  // namespace
