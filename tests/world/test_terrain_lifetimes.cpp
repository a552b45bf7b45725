// What a script may free of a terrain, and when: the chunks, waters and
// flowers the terrain holds, reached through its getter and the scene's
// layers; and the terrain released from inside its own load steps. Run as
// Lua chunks in the frame machinery scenes load in, at top level and inside
// a listener, with the terrain's own work (brushes, the lamp bake, its
// scene's delete, frames) done after each free.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>

#include "assets/QXAssets.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXByteArray.h"
#include "core/QXLifetime.h"
#include "core/QXPoint.h"
#include "core/QXWeakRef.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/world/SceneTestSupport.h"
#include "tolua++.h"
#include "world/QXTerrainChunk.h"
#include "world/QXTerrainObj.h"

namespace {

using scene_test::Counter;
using scene_test::SceneEngine;

class TerrainLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWorldBindings(testModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        lua_newtable(L);
        lua_pushcfunction(L, &TerrainLifetimeTest::luaPoint);
        lua_setfield(L, -2, "point");
        lua_pushcfunction(L, &TerrainLifetimeTest::luaAlterBytes);
        lua_setfield(L, -2, "alterBytes");
        lua_setglobal(L, "test");
        // One second a frame: each flower brush call plants ten flowers.
        engine.scheduler.elapsedTime = 1000.0f;
    }
    void TearDown() override
    {
        QXLifetime::flush();
        ScriptHost::detach(L);
        lua_close(L);
        QXAssets::FOR_EDITOR = false;
    }

    static int luaPoint(lua_State* L)
    {
        static QXPoint points[16];
        static int next = 0;
        QXPoint& p = points[next++ % 16];
        p.x = static_cast<float>(luaL_checknumber(L, 1));
        p.y = static_cast<float>(luaL_checknumber(L, 2));
        tolua_pushusertype(L, &p, "QXPoint");
        return 1;
    }

    // test.alterBytes(url, length): the asset queue's array of url cleared
    // (length 0) or made again at that length, as a script's clear or init
    // does; answers whether the array held more than that before.
    static int luaAlterBytes(lua_State* L)
    {
        QXByteArray* bytes = sAssets ? sAssets->getByteArray(luaL_checkstring(L, 1)) : nullptr;
        const auto length = static_cast<uint32_t>(luaL_checkinteger(L, 2));
        const bool altered = bytes && bytes->getLength() > length;
        if (altered) {
            if (length == 0)
                bytes->clear();
            else
                bytes->init(length);
        }
        lua_pushboolean(L, altered);
        return 1;
    }
    static QXAssets* sAssets;

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }
    void setGlobal(const char* name, const std::string& text)
    {
        lua_pushstring(L, text.c_str());
        lua_setglobal(L, name);
    }
    // A frame as the frame loop runs it: the tick, then the deferred frees.
    // The brushes then count it as a second.
    void frame()
    {
        engine.frame();
        QXLifetime::flush();
        engine.scheduler.elapsedTime = 1000.0f;
    }

    SceneEngine engine;
    lua_State* L = nullptr;
};

QXAssets* TerrainLifetimeTest::sAssets = nullptr;

// A chunk only goes with its terrain: the grid needs every one of them, so
// a script's delete and the collector are refused. A water or flower a
// script deletes leaves the terrain's list first, so the brushes, the lamp
// bake and the scene's delete never reach it again. The same inside a
// listener, where the free waits for the next flush.
TEST_F(TerrainLifetimeTest, PiecesTheTerrainHoldsLeaveItsListsOrAreRefused)
{
    QXAssets::FOR_EDITOR = true;
    for (bool inCallback : {false, true}) {
        SCOPED_TRACE(inCallback ? "inside a listener" : "at top level");
        {
            std::optional<QXLifetime::CallScope> scope;
            if (inCallback)
                scope.emplace();
            EXPECT_EQ(run(R"(
                scene = QXScene:new()
                scene:initWithEmpty(2, 2, 8, 32, 32, 2)
                local terrain = scene:getTerrain()
                local p = test.point(40, 40)
                QXTerrainEditor:increaseFlower(terrain, p, 30, 10, 0xFFFFFF, "flower.png")
                QXTerrainEditor:increaseWater(terrain, p, 0, 50, 0x0080FF, "water.png")
                flowers, waters = scene:getFlowerLayer(), scene:getWaterLayer()
                assert(flowers:numChildren() == 1 and waters:numChildren() == 1)

                local chunk = terrain:getTerrainChunk(0, 0)
                local ok, message = pcall(chunk.delete, chunk)
                assert(not ok and message == "engine-owned 'self' in function 'delete'", tostring(message))
                assert(not tolua.isnull(chunk), "a refused chunk stays usable")
                assert(tolua.takeownership(chunk) == false, "nor may the collector take a chunk")

                local flower, water = flowers:getChildAt(0), waters:getChildAt(0)
                assert(tolua.takeownership(flower) == false, "a held flower is not the collector's")
                flower:delete()
                water:delete()
                assert(tolua.isnull(flower) and tolua.isnull(water))
                assert(flowers:numChildren() == 0 and waters:numChildren() == 0)

                -- The terrain's own work: new shapes, not the deleted ones.
                QXTerrainEditor:increaseFlower(terrain, p, 30, 10, 0xFFFFFF, "flower.png")
                QXTerrainEditor:increaseWater(terrain, p, 0, 60, 0x0080FF, "water.png")
                scene:genLightBake()
                assert(flowers:numChildren() == 1 and waters:numChildren() == 1)
            )"),
                      "");
        }
        frame();
        EXPECT_EQ(run(R"(
            local terrain = scene:getTerrain()
            local p = test.point(40, 40)
            scene:genLightBake()
            QXTerrainEditor:increaseFlower(terrain, p, 30, 10, 0, "", true)
            QXTerrainEditor:increaseWater(terrain, p, 0, 0, 0, "", true)
            assert(flowers:numChildren() == 0 and waters:numChildren() == 0, "erased")
            QXTerrainEditor:increaseFlower(terrain, p, 30, 10, 0xFFFFFF, "flower.png")
            local last = flowers:getChildAt(0)
            last:delete()
            scene:delete()
        )"),
                  "");
        frame();
    }
}

// A scene folder with its document and the blocks of a 2 x 2 terrain, one
// chunk a block, written by the terrain writer.
struct TerrainFiles {
    // exportSize 2 puts all four chunks in one block, 0_0.terrain.
    explicit TerrainFiles(int exportSize = 1) : root("terrain-lifetimes")
    {
        folder = root.folder() + "t/";
        std::unique_ptr<QXTerrain> terrain(QXTerrain::createObj());
        EXPECT_TRUE(terrain->initWithSize(2, 2, 8, 32, exportSize, true));
        EXPECT_TRUE(
            writeFile(url(), std::string(R"(<scene><terrain col="2" row="2" tile="8" tileSize="32" exportSize=")") +
                                 std::to_string(exportSize) + R"("></terrain>
            <sceneWidth>512</sceneWidth><sceneHeight>512</sceneHeight></scene>)"));
        EXPECT_TRUE(QXTerrainObj::saveBlocks(terrain.get(), folder));
    }
    std::string url() const { return folder + "scene.xml"; }

    TempFolder root;
    std::string folder;
};

// A chunk's OBJ_INITED runs while its block is being read, one chunk per
// load step: a listener that releases the terrain there (its chunks, its
// blocks), or deletes it, leaves the step, the block and the chunk to
// finish without it. The terrain is dead at once and goes at the next
// flush; no block reads into it any more.
TEST_F(TerrainLifetimeTest, TerrainLetGoFromItsOwnLoadStep)
{
    for (const char* letGo : {"QXTerrain:releaseTerrain(url)", "scene:getTerrain():delete()"}) {
        SCOPED_TRACE(letGo);
        TerrainFiles files;
        setGlobal("url", files.url());
        setGlobal("letGo", letGo);
        Counter arrived;
        engine.assets.loadFile(files.url(), arrived.fn());
        ASSERT_TRUE(engine.pumpUntil([&] { return arrived.calls > 0; }));
        ASSERT_EQ(run(R"(
            scene = QXScene:new()
            scene:setSceneFile(url)
            local terrain = scene:getTerrain()
            assert(terrain, "the document was read at once")
            inited = 0
            local free = loadstring(letGo)
            for row = 0, 1 do
                for column = 0, 1 do
                    terrain:getTerrainChunk(column, row):addEventListener(QXObjEvent.OBJ_INITED,
                        QXFunction(function()
                            inited = inited + 1
                            free()
                            deadAtOnce = scene:getTerrain() == nil
                        end))
                end
            end
        )"),
                  "");
        QXWeakRef<QXTerrain> terrain(QXTerrain::cachedTerrain(files.url()));
        ASSERT_NE(terrain.get(), nullptr);
        for (int i = 0; i < 20; ++i)
            frame();
        EXPECT_EQ(terrain.get(), nullptr);
        EXPECT_EQ(QXTerrain::cachedTerrain(files.url()), nullptr);
        EXPECT_EQ(run("assert(inited == 1, 'chunks read: ' .. inited) assert(deadAtOnce) scene:delete()"), "");
        // What is left of the blocks reads into no terrain.
        for (const char* name : {"0_0.terrain", "0_1.terrain", "1_0.terrain", "1_1.terrain"}) {
            auto* block = dynamic_cast<QXTerrainObj*>(engine.assets.getTerrainObj(files.folder + name));
            EXPECT_TRUE(!block || !block->boundTerrain()) << name;
        }
        EXPECT_TRUE(engine.stepLoader.getSteps().empty());
        engine.assets.removeResource(files.url());
        frame();
    }
}

// The block's bytes are the asset queue's array, which a script may clear
// or fill again from a chunk's OBJ_INITED while the block is being read, one
// chunk per load step: the reader sees the array's present length, so the
// chunks after that one are not read and the block reads past nothing.
TEST_F(TerrainLifetimeTest, BlockBytesChangedFromAChunksOwnInitedEndTheRead)
{
    sAssets = &engine.assets;
    for (const char* length : {"0", "3"}) {
        SCOPED_TRACE(length);
        TerrainFiles files(2);
        setGlobal("url", files.url());
        setGlobal("block", files.folder + "0_0.terrain");
        setGlobal("length", length);
        Counter arrived;
        engine.assets.loadFile(files.url(), arrived.fn());
        ASSERT_TRUE(engine.pumpUntil([&] { return arrived.calls > 0; }));
        ASSERT_EQ(run(R"(
            scene = QXScene:new()
            scene:setSceneFile(url)
            local terrain = scene:getTerrain()
            assert(terrain, "the document was read at once")
            inited, changed = 0, 0
            for row = 0, 1 do
                for column = 0, 1 do
                    terrain:getTerrainChunk(column, row):addEventListener(QXObjEvent.OBJ_INITED,
                        QXFunction(function()
                            inited = inited + 1
                            if test.alterBytes(block, tonumber(length)) then changed = changed + 1 end
                        end))
                end
            end
        )"),
                  "");
        for (int i = 0; i < 20; ++i)
            frame();
        EXPECT_EQ(run("assert(changed == 1, 'changed ' .. changed) assert(inited == 1, 'chunks read: ' .. inited)"),
                  "");
        EXPECT_TRUE(engine.stepLoader.getSteps().empty());
        // The terrain stays cached for its url until released, whole or not.
        EXPECT_EQ(run("scene:delete() QXTerrain:releaseTerrain(url)"), "");
        engine.assets.removeResource(files.url());
        frame();
        EXPECT_EQ(QXTerrain::cachedTerrain(files.url()), nullptr);
    }
    sAssets = nullptr;
}

}  // namespace
