// The scene's script API, run as Lua chunks of plain asserts.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <optional>
#include <string>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "render/null/NullContext.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"
#include "world/QXMap.h"
#include "world/QXScene.h"
#include "world/QXShape.h"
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

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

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
        scene:initWithEmpty(4, 3, 8, 32, 32, 0)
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

// initWithEmpty takes all six numbers: with the block size of the
// terrain's files left out (or nil, or a table) the call is refused with the
// function's name and the scene stays empty.
TEST_F(SceneScriptTest, EmptySceneNeedsSixNumbers)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        for _, call in ipairs({
            function() scene:initWithEmpty(4, 3, 8, 32, 32) end,
            function() scene:initWithEmpty(4, 3, 8, 32, 32, nil) end,
            function() scene:initWithEmpty(4, 3, 8, 32, 32, {}) end,
        }) do
            local ok, err = pcall(call)
            assert(not ok and tostring(err):find("error in function 'initWithEmpty'", 1, true), tostring(err))
            assert(scene:getTerrain() == nil and not scene:isInited())
        end
        scene:initWithEmpty(4, 3, 8, 32, 32, 0)
        assert(scene:isInited() and scene:getSceneWidth() == 1024 and scene:getSceneHeight() == 768)
    )"),
              "");
}

// Live instances of the scene, map or shape class, for a script to watch.
int liveOf(lua_State* L)
{
    const std::string name = luaL_checkstring(L, 1);
    const QXObject::Type& type = name == "QXScene" ? QXScene::sType : name == "QXMap" ? QXMap::sType : QXShape::sType;
    lua_pushinteger(L, type.liveCount);
    return 1;
}

// A scene, map or shape dropped to the collector is charged by the terrain,
// grid or arrays it built (here 2 to 5 MB each, 420 MB at a large level), so dropped
// levels go at the next few collections instead of piling up until the Lua
// heap alone asks for one (each adds only a few hundred bytes to it).
TEST_F(SceneScriptTest, DroppedScenesMapsAndShapesPaceTheCollectorByWhatTheyHold)
{
    lua_register(L, "liveOf", liveOf);
    // A map file of 128 x 128 cells of 32 units without pictures: the
    // header, the grid's cell sizes and a byte a cell.
    const char* mapFile =
        "local function mapFile() local b = QXByteArray() b:init(24 + 16384) "
        "b:writeInt(4096) b:writeInt(4096) b:writeInt(0) b:writeInt(0) "
        "for _ = 1, 4 do b:writeShort(32) end return b end ";
    const struct {
        const char* form;
        const char* type;
        const char* make;
    } cases[] = {
        {"empty scene, call form", "QXScene", "local s = QXScene() s:initWithEmpty(4, 4, 16, 64, 32, 0)"},
        {"empty scene, new_local", "QXScene", "local s = QXScene:new_local() s:initWithEmpty(4, 4, 16, 64, 32, 0)"},
        {"scene made again", "QXScene",
         "local s = QXScene() s:initWithEmpty(1, 1, 16, 64, 64, 0) s:changeScene(0, 0, 8, 8, 16)"},
        {"map file", "QXMap", "local m = QXMap() assert(m:init(mapFile(), 'maps/level.map'))"},
        {"shape at full size", "QXShape", "local s = QXShape() s:setSize(65536, 393216)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(run((std::string(mapFile) + "collectgarbage('collect') local base, most = liveOf('" + c.type +
                       "'), 0\n"
                       "for i = 1, 12 do " +
                       c.make + " most = math.max(most, liveOf('" + c.type +
                       "') - base) end\n"
                       "assert(most <= 3, most .. ' dropped values lived at once')")
                          .c_str()),
                  "");
    }
}

// A scene's weathers from a script: weather 0 comes with the scene, ids are
// unique, and neither weather 0 nor the current weather can be deleted.
TEST_F(SceneScriptTest, WeathersOfAScene)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        assert(scene:getWeather(0) == nil)
        scene:initWithEmpty(2, 2, 8, 32, 32, 0)
        local zero = scene:getWeather(0)
        assert(zero ~= nil and scene:getCurrWeather() ~= nil and scene:getCurrWeather().mID == 0)
        local three = scene:addWeather(3)
        assert(three ~= nil and three.mID == 3)
        assert(scene:addWeather(3) == nil, "a second weather 3")
        three.mSpecularPower = 7
        assert(scene:getWeather(3).mSpecularPower == 7, "getWeather finds the first weather 3")
        assert(scene:delWeather(0) == false and scene:getWeather(0) ~= nil, "weather 0 stays")
        assert(scene:setCurrWeather(3).mID == 3 and scene:getCurrWeather().mID == 3)
        assert(scene:delWeather(3) == false, "the current weather stays")
        assert(scene:setCurrWeather(42) == nil and scene:getCurrWeather().mID == 3)
        assert(scene:setCurrWeather(0).mID == 0)
        assert(scene:delWeather(3) == true and scene:getWeather(3) == nil)
        -- Walking into cells of another weather id switches to that weather.
        assert(scene:addWeather(2) ~= nil)
        scene:getMap():getAStar():setWeatherID(300, 40, 2)
        assert(scene:updateWeather(40, 40) == false, "weather 0 is current already")
        assert(scene:updateWeather(300, 40) == true and scene:getCurrWeather().mID == 2)
        assert(scene:updateWeather(5000, 40) == false and scene:getCurrWeather().mID == 2, "outside the map")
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
        scene:initWithEmpty(1, 1, 4, 16, 16, 0)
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

TEST_F(SceneScriptTest, LampLightIsTheScriptsOwnCopyAndHugeSizesSaturate)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        scene:initWithEmpty(2, 2, 8, 16, 16, 0)
        local lamp = scene:addLamp(nil)
        assert(lamp ~= nil and scene:addLamp(nil) == nil, "one lamp without a marker")
        lamp.position = QXVector3(40, 40, 5)
        lamp.range = 60
        lamp.color = QXColor(0, 1, 0, 1)
        scene:genLightBake()
        local light = scene:getLampLight(40, 40)
        assert(light ~= nil and light.g > 0 and light.r == 0)
        local g = light.g
        -- A new empty scene deletes the old terrain and its cells: the
        -- script's colour is its own.
        scene:initWithEmpty(1, 1, 4, 16, 16, 0)
        collectgarbage()
        assert(light.g == g)
        assert(scene:getLampLight(40, 40) == nil)
        -- Numbers past the integer range saturate and are refused as sizes.
        scene:initWithEmpty(1e300, 1, 4, 16, 16, 0)
        assert(scene:getSceneWidth() == 64)
        scene:changeScene(0, 0, -1e300, 1, 16)
        assert(scene:getSceneWidth() == 64)
    )"),
              "");
}

// A vector or colour read from a record's field points into the record: once
// the record is deleted, the script's value reads as invalid instead of
// writing into freed memory. A lamp's marker is never its own scene, and a
// record the script deletes leaves the scene's lists.
TEST_F(SceneScriptTest, RecordFieldsKeptByAScriptOutliveNoRecord)
{
    EXPECT_EQ(run(R"(
        local scene = QXScene:new_local()
        scene:initWithEmpty(1, 1, 4, 16, 16, 0)
        local entity = QXObj3D:new()
        local record = scene:addSceneObj(entity)
        -- Each value with the name of one of its own fields.
        local kept = {{record.position, "x"}, {record.rotate, "y"}, {record.scale, "z"}, {record.color, "r"}}
        kept[1][1].x = 3
        assert(record.position.x == 3, "a reference into the record while it lives")
        local lamp = scene:addLamp(QXObj3D:new())
        kept[#kept + 1] = {lamp.position, "x"}
        kept[#kept + 1] = {lamp.color, "g"}
        assert(scene:delSceneObj(entity) and scene:delLamp(0))
        for i, entry in ipairs(kept) do
            local value, field = entry[1], entry[2]
            assert(not pcall(function() value[field] = 5 end), "write into a deleted record " .. i)
            assert(not pcall(function() return value[field] end), "read of a deleted record " .. i)
        end

        local own = scene:addLamp(nil)
        own.obj = scene
        assert(own.obj == nil, "a scene is never its own lamp's marker")
        local rock = scene:addSceneObj(QXObj3D:new())
        rock:delete()
        assert(scene:getSceneObjSize() == 0)
        own:delete()
        assert(scene:getLampSize() == 0)
    )"),
              "");
}

// A record or lamp the script deletes leaves the scene's lists at once, also
// inside a callback, where its memory waits for the next flush: it is not
// counted or handed out again, and a scene deleted after its records in the
// same callback does not free them a second time.
TEST_F(SceneScriptTest, DeletedRecordsLeaveTheSceneAtOnceAlsoInsideACallback)
{
    for (bool inCallback : {false, true}) {
        SCOPED_TRACE(inCallback ? "inside a callback" : "at top level");
        {
            std::optional<QXLifetime::CallScope> scope;
            if (inCallback)
                scope.emplace();
            EXPECT_EQ(run(R"(
                local doomed = QXScene:new()
                doomed:initWithEmpty(1, 1, 4, 16, 16, 0)
                local r, l = doomed:addSceneObj(QXObj3D:new()), doomed:addLamp(QXObj3D:new())
                r:delete()
                l:delete()
                doomed:delete()
                scene = QXScene:new()
                scene:initWithEmpty(1, 1, 4, 16, 16, 0)
                local rock = scene:addSceneObj(QXObj3D:new())
                tree = scene:addSceneObj(QXObj3D:new())
                local lamp = scene:addLamp(nil)
                rock:delete()
                lamp:delete()
                assert(scene:getSceneObjSize() == 1 and scene:getSceneObjAt(0) == tree, "the deleted record is listed")
                assert(scene:getLampSize() == 0 and scene:getLampAt(0) == nil, "the deleted lamp is listed")
            )"),
                      "");
        }
        QXLifetime::flush();
        EXPECT_EQ(run("assert(scene:getSceneObjSize() == 1 and tree.obj ~= nil) scene:delete()"), "");
    }
}

}  // namespace
