// Frees, replacements and draws a script asks for from inside the world's
// own work: a map tile's OBJ_LOADED, a listener that runs while a scene
// document is read, a listener of an object a record waits on, a child
// drawn inside a map or scene. Run from Lua on the null device, with an
// asset queue served from memory, frames advanced and the deferred frees
// flushed as the frame loop does.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/ui/UIBindings.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "display/QXStage.h"
#include "render/QXTexture.h"
#include "render/QXTextureFactory.h"
#include "render/null/NullContext.h"
#include "tests/assets/FakeLoader.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"
#include "world/QXMap.h"
#include "world/QXShapeImage.h"
#include "world/QXTerrain.h"
#include "world/WorldModule.h"

namespace {

// A red RGB picture of one pixel.
const std::string kOnePixelPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00"
    "\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    69);

class WorldLifetimesTest : public ::testing::Test {
protected:
    WorldLifetimesTest() : context(64, 64)
    {
        registerWorldModule(testModules());
        // The script API's areas in the class order.
        registerDisplayBindings(testModules());
        registerPlatformBindings(testModules());
        registerWorldBindings(testModules());
        registerUIBindings(testModules());
        assets.useModules(testModules());
        assets.setBuilder(".png", [](const QXAssets::Bytes& bytes, const std::string&) {
            return static_cast<QXObject*>(createTextureFromFileBytes(bytes.get()));
        });
        assets_test::useFakeLoaders(assets, net);
        scheduler.addAnimatable(&stepLoader);
        stage.setWidth(800);
        stage.setHeight(600);
        QXMap::sTilePicPath = "tiles/";
        net.succeed("tiles/3/1.png", kOnePixelPng);
        net.succeed("tiles/3/2.png", kOnePixelPng);

        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        lua_newtable(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &WorldLifetimesTest::frames, 1);
        lua_setfield(L, -2, "frames");
        lua_pushcfunction(L, &WorldLifetimesTest::liveCount);
        lua_setfield(L, -2, "liveCount");
        lua_pushcfunction(L, &WorldLifetimesTest::dispatchEvent);
        lua_setfield(L, -2, "dispatch");
        lua_setglobal(L, "test");
    }
    ~WorldLifetimesTest() override
    {
        ScriptHost::detach(L);
        lua_close(L);
        QXLifetime::flush();
        // What the queue built stays until the purge, or until removed; maps
        // and blocks go before the textures their pieces held.
        std::vector<std::string> built;
        for (auto* table : {&assets.Maps, &assets.TerrainObjs, &assets.Meshes, &assets.Textures})
            for (const auto& entry : *table)
                built.push_back(entry.first);
        for (const std::string& url : built)
            drop(url);
        scheduler.removeAnimatable(&stepLoader);
        QXMap::sTilePicPath.clear();
    }

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // Taken out of the queue's tables, what it built is the remover's to free.
    void drop(const std::string& url)
    {
        QXObject* object = nullptr;
        for (auto* table : {&assets.Maps, &assets.TerrainObjs, &assets.Meshes, &assets.Textures}) {
            auto found = table->find(url);
            if (found != table->end())
                object = found->second;
        }
        assets.removeResource(url);
        QXLifetime::free(object);
    }

    // test.frames(n): n frames of 16 ms, each followed by the flush the
    // frame loop runs once no engine call is on the stack.
    static int frames(lua_State* L)
    {
        auto* self = static_cast<WorldLifetimesTest*>(lua_touserdata(L, lua_upvalueindex(1)));
        const int n = static_cast<int>(luaL_optinteger(L, 1, 1));
        for (int i = 0; i < n; ++i) {
            self->scheduler.advance(16.0f);
            QXDisposePool::instance()->deleteCurrent();
            QXLifetime::flush();
        }
        return 0;
    }
    // test.liveCount(typeName): the record's live-instance count.
    static int liveCount(lua_State* L)
    {
        QXObject::Type* type = QXObject::TYPE(luaL_checkstring(L, 1));
        lua_pushinteger(L, type ? type->liveCount : -1);
        return 1;
    }
    // test.dispatch(object, code): the engine dispatches an event of that
    // code on the object, as when what it waits for arrives.
    static int dispatchEvent(lua_State* L)
    {
        auto* dispatcher = static_cast<QXEventDispatcher*>(tolua_tousertype(L, 1, nullptr));
        QXEvent event(dispatcher, static_cast<int>(luaL_checkinteger(L, 2)));
        if (dispatcher)
            dispatcher->dispatch(&event);
        return 0;
    }
    NullContext context;
    // Before the scheduler: the stage makes one of its own, and the one
    // made last is the engine's.
    QXStage stage;
    QXScheduler scheduler;
    QXStepLoader stepLoader;
    QXAssets assets;
    assets_test::FakeNetwork net;
    lua_State* L = nullptr;
};

// A scene's own map has an animated tile; its OBJ_LOADED, raised while the
// tile steps to its next frame, replaces the scene's terrain and map, or
// frees the map, the scene or the tile. The frame step goes on inside the
// tile after the listener returns: what was replaced is dead to scripts at
// once and freed only at the next flush.
// An empty url changes nothing but the url: the picture asked for before
// is still taken when it arrives.
TEST_F(WorldLifetimesTest, AShapeTakesThePictureItAskedForAfterItsUrlWasEmptied)
{
    QXShapeImage shape;
    shape.setTexture("tiles/3/1.png");
    shape.setTexture("");
    EXPECT_EQ(shape.getTextureUrl(), "");
    EXPECT_EQ(run("test.frames(40)"), "");
    ASSERT_NE(assets.getTexture("tiles/3/1.png"), nullptr);
    EXPECT_EQ(shape.getTexture(), assets.getTexture("tiles/3/1.png"));
    shape.dispose();
}

TEST_F(WorldLifetimesTest, AMapTileReplacesItsSceneFromItsOwnFrameStep)
{
    net.succeed("s/b.scene",
                "<scene><sceneWidth>512</sceneWidth><sceneHeight>512</sceneHeight>"
                "<map>m.map</map></scene>");
    struct Case {
        const char* name;
        const char* replace;
        // Whether the map reads as deleted as soon as the call returns.
        bool mapGoesAtOnce;
    };
    for (const Case& c : {
             Case{"initWithEmpty", "scene:initWithEmpty(2, 2, 8, 32, 32, 0)", true},
             Case{"changeScene", "scene:changeScene(1, 0, 1, 2, 32)", true},
             Case{"setSceneFile", "scene:setSceneFile('s/b.scene')", true},
             Case{"the map's delete", "map:delete()", true},
             Case{"the scene's delete", "scene:delete() scene = nil", false},
             Case{"the tile's disposal", "map:setMapUnit(0, 0, nil, true, true)", false},
         }) {
        SCOPED_TRACE(c.name);
        lua_pushstring(L, c.replace);
        lua_setglobal(L, "replacement");
        lua_pushboolean(L, c.mapGoesAtOnce);
        lua_setglobal(L, "mapGoesAtOnce");
        EXPECT_EQ(run(R"(
            local assets = QXAssets:instance()
            -- The second frame's picture is held already: the frame step
            -- raises OBJ_LOADED inside itself.
            -- (A load nobody listens to is dropped.)
            local nothing = QXFunction(function() end)
            assets:loadTexture("tiles/3/2.png", "", nothing)
            assets:loadFile("s/b.scene", nothing)
            test.frames(4)
            assert(assets:getTexture("tiles/3/2.png"), "the second frame arrived")
            assert(assets:getXML("s/b.scene"), "the second scene arrived")
            scene = QXScene:new()
            scene:initWithEmpty(2, 2, 8, 32, 32, 0)
            map = scene:getMap()
            local grid = map:getAStar()
            -- Two frames at 8 per second, from tiles/3/1.png.
            grid:setPicFile(0, 0, 3)
            grid:setPicID(0, 0, 1)
            grid:setPicAnim(0, 0, 0x62)
            map:initMapQueue(0)
            map:updateQueue(0, 0, 1)
            local tile = map:getMapUnit(0, 0, true)
            local replace = assert(loadstring(replacement))
            local replaced = 0
            -- A listener's error is reported, not raised: kept for the end.
            local failure
            tile:addEventListener(QXObjEvent.OBJ_LOADED, QXFunction(function()
                replaced = replaced + 1
                if replaced > 1 then
                    return
                end
                local old = map
                replace()
                local ok, err = pcall(function()
                    assert(tolua.isnull(old) == mapGoesAtOnce, "the old map reads as deleted: " .. tostring(tolua.isnull(old)))
                    if scene then
                        assert(scene:getMap() ~= old or not mapGoesAtOnce, "the scene still hands out its old map")
                    end
                end)
                failure = failure or (not ok and err)
            end))
            test.frames(40)
            assert(not failure, failure)
            assert(replaced == 1, "the frame step raised OBJ_LOADED once: " .. replaced)
            if scene then
                local now = scene:getMap()
                assert(now == nil or now:getAStar() ~= nil, "the scene's map after the replacement")
                scene:delete()
                scene = nil
            end
            test.frames(2)
            assert(test.liveCount("QXMapQueue") == 0, "layers left: " .. test.liveCount("QXMapQueue"))
            assert(test.liveCount("QXMapUnit") == 0, "tiles left: " .. test.liveCount("QXMapUnit"))
        )"),
                  "");
        drop("s/m.map");
    }
}

// A scene document the asset queue holds is read by setSceneFile, and a
// listener that runs during the read (the bytes of one of its objects' mesh,
// kept unbuilt while RES_PUSH was on, fail to build at once, and the failure
// listeners run) removes
// or deletes the document, deletes the scene, or starts another load or an
// empty scene on it. The read stops or goes on with a document that is
// still there; it never reads a freed one, and the scene stays whole.
TEST_F(WorldLifetimesTest, AListenerInsideASceneReadRemovesItsDocument)
{
    const char* const kScene =
        "<scene><sceneWidth>512</sceneWidth><sceneHeight>512</sceneHeight>"
        "<sceneObj><file>rock.mesh</file><name>rock</name></sceneObj>"
        "<sceneObj><file>tree.mesh</file><name>tree</name><position>5,5,0</position></sceneObj>"
        "<weather><id>3</id></weather><map>m.map</map></scene>";
    const char* const kOther = "<scene><sceneWidth>256</sceneWidth><sceneHeight>256</sceneHeight></scene>";
    struct Case {
        const char* name;
        const char* inside;
    };
    for (const Case& c : {
             Case{"removeResource", "assets:removeResource('s/a.scene')"},
             Case{"the document's delete", "assets:getXML('s/a.scene'):delete()"},
             Case{"the scene's delete", "scene:delete() scene = nil"},
             Case{"the scene's dispose", "scene:dispose()"},
             Case{"another scene file", "scene:setSceneFile('s/c.scene')"},
             Case{"an empty scene", "scene:initWithEmpty(1, 1, 4, 32, 32, 0)"},
         }) {
        SCOPED_TRACE(c.name);
        net.succeed("s/a.scene", kScene);
        net.succeed("s/c.scene", kOther);
        net.succeed("rock.mesh", "not a mesh");
        lua_pushstring(L, c.inside);
        lua_setglobal(L, "inside");
        EXPECT_EQ(run(R"(
            assets = QXAssets:instance()
            local nothing = QXFunction(function() end)
            assets:loadFile("s/a.scene", nothing)
            assets:loadFile("s/c.scene", nothing)
            test.frames(4)
            assert(assets:getXML("s/a.scene") and assets:getXML("s/c.scene"), "the documents arrived")
            -- The bytes of a damaged mesh, kept unbuilt.
            QXAssets.RES_PUSH = true
            assets:loadFile("rock.mesh", nothing)
            test.frames(4)
            QXAssets.RES_PUSH = false
            assert(assets:getByteArray("rock.mesh"), "the mesh's bytes are kept")
            local during = assert(loadstring(inside))
            local calls = 0
            local listener = QXFunction(function()
                calls = calls + 1
                during()
            end)
            assets:setFailureListener("rock.mesh", listener)
            scene = QXScene:new()
            scene:setSceneFile("s/a.scene")
            assets:removeFailureListener("rock.mesh", listener)
            assert(calls == 1, "the mesh failed inside the read: " .. calls)
            if scene then
                -- Whatever was read is whole: records with their fields, a
                -- current weather.
                for i = 0, scene:getSceneObjSize() - 1 do
                    local record = scene:getSceneObjAt(i)
                    assert(record.name == "rock" or record.name == "tree", "record " .. i)
                end
                assert(scene:getCurrWeather() ~= nil)
            end
            test.frames(10)
            -- A disposed scene went with the dispose pool.
            if scene and not tolua.isnull(scene) then
                scene:delete()
            end
            scene = nil
            test.frames(2)
            assert(test.liveCount("QXSceneObj") == 0, "records left: " .. test.liveCount("QXSceneObj"))
        )"),
                  "");
        for (const char* url : {"s/a.scene", "s/c.scene", "s/m.map", "rock.mesh"})
            drop(url);
    }
}

// A widget inside a map, one of its picture layers, a scene or a scene's
// octree lays itself out while it is drawn and sends RESIZE; the listener
// draws that map, layer, scene or tree into a render texture, and makes the
// widget lay out again. The inner draw is skipped: nothing is drawn inside
// its own draw, so the listener runs once per outer draw.
TEST_F(WorldLifetimesTest, AMapOrSceneIsNeverDrawnInsideItsOwnDraw)
{
    for (const char* which : {"map", "layer", "scene", "octree"}) {
        SCOPED_TRACE(which);
        lua_pushstring(L, which);
        lua_setglobal(L, "which");
        EXPECT_EQ(run(R"(
            local scene = QXScene:new()
            scene:initWithEmpty(1, 1, 4, 32, 32, 0)
            local map = scene:getMap()
            map:getAStar():setPicID(0, 0, 1)
            map:initMapQueue(0)
            local target, holder
            if which == "map" then
                target = map
                holder = map
            elseif which == "layer" then
                target = tolua.cast(map:getChildAt(0), "QXDisplayContainer")
                holder = target
            elseif which == "scene" then
                target = scene
                holder = scene
            else
                -- A box around the tree's origin, inside the default camera.
                target = scene:getOctree()
                holder = QXShape3D:new()
                holder:drawAxisBox(QXVector3:new_local(-1, -1, -1), QXVector3:new_local(1, 1, 1))
                target:addChild(holder)
            end
            assert(target and holder, "the target")
            local widget = QXComponent:new()
            holder:addChild(widget)
            widget:setWidth(10)
            local texture = QXRenderTexture:new()
            texture:create(16, 16)
            local depth, deepest, calls = 0, 0, 0
            widget:addEventListener(QXEvent.RESIZE, QXFunction(function()
                calls = calls + 1
                depth = depth + 1
                deepest = math.max(deepest, depth)
                if depth < 8 then
                    widget:setWidth(widget:getWidth() + 1)
                    texture:draw(target)
                end
                depth = depth - 1
            end))
            test.frames(1)
            texture:draw(target)
            assert(calls >= 1, "the widget was drawn")
            assert(deepest == 1, "drawn inside its own draw, " .. deepest .. " deep")
            -- The next draw lays the widget out again, once.
            texture:draw(target)
            assert(deepest == 1 and calls >= 2, "the next draw: " .. calls)
            widget:delete()
            texture:delete()
            scene:delete()
            if holder ~= target and holder ~= scene and not tolua.isnull(holder) then
                holder:delete()
            end
        )"),
                  "");
    }
}

// A script listens to an object's ENT_LOAD_MESH before a scene object
// record made for it does, and removes the record (delSceneObj, the
// record's delete) or deletes the scene when the mesh arrives. The record's
// own listener is still called in that dispatch: it finds a dead record and
// does nothing, and the record's memory goes at the next flush.
TEST_F(WorldLifetimesTest, ARecordRemovedInsideTheDispatchItWaitsFor)
{
    struct Case {
        const char* inside;
        // The scene's records go with its memory, at the flush.
        bool recordGoesAtOnce;
    };
    for (const Case& c : {Case{"scene:delSceneObj(entity)", true}, Case{"record:delete()", true},
                          Case{"scene:delete() scene = nil", false}}) {
        SCOPED_TRACE(c.inside);
        lua_pushstring(L, c.inside);
        lua_setglobal(L, "inside");
        lua_pushboolean(L, c.recordGoesAtOnce);
        lua_setglobal(L, "recordGoesAtOnce");
        EXPECT_EQ(run(R"(
            scene = QXScene:new()
            scene:initWithEmpty(1, 1, 4, 32, 32, 0)
            entity = QXObj3D:new()
            local during = assert(loadstring(inside))
            local calls, failure = 0, nil
            entity:addEventListener(QXObjEvent.ENT_LOAD_MESH, QXFunction(function()
                calls = calls + 1
                local position = record.position
                during()
                -- A listener's error is reported, not raised: kept for the end.
                local ok, err = pcall(function()
                    assert(tolua.isnull(record) == recordGoesAtOnce, "the record reads as deleted at once")
                    assert(pcall(function() return position.x end) ~= recordGoesAtOnce, "so do its fields")
                end)
                failure = failure or (not ok and err)
            end))
            record = scene:addSceneObj(entity)
            assert(record and scene:getSceneObjSize() == 1)
            test.frames(1)
            test.dispatch(entity, QXObjEvent.ENT_LOAD_MESH)
            assert(calls == 1)
            assert(not failure, failure)
            if scene then
                assert(scene:getSceneObjSize() == 0, "the record left the scene")
                assert(scene:getOctree():numChildren() == 0, "a dead record placed its object")
            end
            test.frames(2)
            assert(test.liveCount("QXSceneObj") == 0, "records left: " .. test.liveCount("QXSceneObj"))
            if scene then
                scene:delete()
            end
            if not tolua.isnull(entity) then
                entity:delete()
            end
        )"),
                  "");
    }
}

// A deleted object given as an argument is refused with "[not deleted]",
// and the drawing members a terrain chunk inherits from the shapes are
// refused with an error naming them; a plain shape still draws.
TEST_F(WorldLifetimesTest, DeletedArgumentsAndAChunksInheritedDrawingAreRefused)
{
    EXPECT_EQ(run("local shape = QXShape:new()\n"
                  "local mask = QXShape:new()\n"
                  "mask:delete()\n"
                  "local ok, err = pcall(shape.setMask, shape, mask)\n"
                  "assert(not ok and tostring(err):find('[not deleted]', 1, true), tostring(err))\n"
                  "shape:drawLine(QXPoint(0, 0), QXPoint(4, 4))\n"
                  "shape:delete()\n"
                  "local scene = QXScene:new()\n"
                  "scene:initWithEmpty(2, 2, 8, 32, 32, 1)\n"
                  "local terrain = scene:getTerrain()\n"
                  "local chunk = terrain:getTerrainChunk(0, 0)\n"
                  "for _, member in ipairs({'drawLine', 'drawCircle', 'clearAll'}) do\n"
                  "  local okM, errM = pcall(chunk[member], chunk, QXPoint(0, 0), QXPoint(64, 64))\n"
                  "  assert(not okM and tostring(errM):find(\"'\" .. member .. \"'\", 1, true), tostring(errM))\n"
                  "end\n"
                  "local okL, errL = pcall(chunk.drawLine3D, chunk, QXVector3(0, 0, 0), QXVector3(9, 9, 9))\n"
                  "assert(not okL and tostring(errL):find('QXTerrainChunk', 1, true), tostring(errL))\n"
                  "terrain:genHeightVal()\n"
                  "test.frames(1)\n"
                  "scene:delete()\n"
                  "test.frames(1)\n"),
              "");
}

}  // namespace
