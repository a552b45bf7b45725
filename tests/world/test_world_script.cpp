// The world classes' script API, run as Lua chunks of plain asserts.
// Shapes are handed to the chunks as globals so that the test can read back
// what the scripts drew.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/world/WorldBindings.h"
#include "core/QXColor.h"
#include "core/QXPoint.h"
#include "core/QXScheduler.h"
#include "core/QXVector3.h"
#include "render/null/NullContext.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"
#include "world/QXMap.h"
#include "world/QXShape3D.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainChunk.h"
#include "world/QXWater.h"
#include "world/WorldModule.h"

namespace {

// Runs Lua chunks against the bound world classes and checks the results from both sides: asserts
// inside the chunk, then C++ reads of the same objects. Each test gets a Lua state of its own,
// with the world module and its bindings registered before the script API is installed from them.
// run() gives back an empty string when the chunk succeeds and the error text otherwise, so a test
// can expect either. C++ objects reach a chunk by raw pointer through global().
class WorldScriptTest : public ::testing::Test {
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
        // Math values made and read here: their own script members belong to
        // another part of the script API.
        lua_newtable(L);
        lua_pushcfunction(L, &WorldScriptTest::luaPoint);
        lua_setfield(L, -2, "point");
        lua_pushcfunction(L, &WorldScriptTest::luaVector);
        lua_setfield(L, -2, "vec");
        lua_pushcfunction(L, &WorldScriptTest::luaColor);
        lua_setfield(L, -2, "color");
        lua_pushcfunction(L, &WorldScriptTest::luaXY);
        lua_setfield(L, -2, "xy");
        lua_setglobal(L, "test");
    }

    // Lua gets only the raw address, so the point has to stay alive and in place while a script
    // may use it. The vector grows by moving the unique_ptrs, not the points they own, and it is
    // static, so no test frees a value.
    static std::vector<std::unique_ptr<QXPoint>>& points()
    {
        static std::vector<std::unique_ptr<QXPoint>> kept;
        return kept;
    }
    static std::vector<std::unique_ptr<QXVector3>>& vectors()
    {
        static std::vector<std::unique_ptr<QXVector3>> kept;
        return kept;
    }
    static std::vector<std::unique_ptr<QXColor>>& colors()
    {
        static std::vector<std::unique_ptr<QXColor>> kept;
        return kept;
    }
    // luaL_checknumber raises a Lua error when the argument is missing or no number, so
    // test.point(1) fails instead of making a half-set point.
    static float num(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }
    static int luaPoint(lua_State* L)
    {
        points().push_back(std::make_unique<QXPoint>(num(L, 1), num(L, 2)));
        tolua_pushusertype(L, points().back().get(), "QXPoint");
        return 1;
    }
    static int luaVector(lua_State* L)
    {
        vectors().push_back(std::make_unique<QXVector3>(num(L, 1), num(L, 2), num(L, 3)));
        tolua_pushusertype(L, vectors().back().get(), "QXVector3");
        return 1;
    }
    static int luaColor(lua_State* L)
    {
        colors().push_back(std::make_unique<QXColor>(num(L, 1), num(L, 2), num(L, 3), num(L, 4)));
        tolua_pushusertype(L, colors().back().get(), "QXColor");
        return 1;
    }
    // test.xy(point): its x and y.
    static int luaXY(lua_State* L)
    {
        auto* p = static_cast<QXPoint*>(tolua_tousertype(L, 1, nullptr));
        if (!p)
            return luaL_error(L, "no point");
        lua_pushnumber(L, p->x);
        lua_pushnumber(L, p->y);
        return 2;
    }
    // Detaching takes L, so the state must still be open. The QXMap values are static and would
    // carry over to the next test; MapsGridsAndPaths, for one, sets sFillZero to true.
    void TearDown() override
    {
        ScriptHost::detach(L);
        lua_close(L);
        QXMap::sRoleCont.reset();
        QXMap::sFillZero = false;
    }

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // The object stays the caller's: Lua holds a plain pointer to it, and type has to name the
    // class it really has, since void* carries none.
    void global(const char* name, void* object, const char* type)
    {
        tolua_pushusertype(L, object, type);
        lua_setglobal(L, name);
    }

    // Members are made before SetUp and destroyed after TearDown, so the context and the scheduler
    // outlast whatever a chunk makes, lua_close included.
    NullContext context{64, 64};
    QXScheduler scheduler;
    lua_State* L = nullptr;
};

TEST_F(WorldScriptTest, ShapesDrawWhatScriptsAsk)
{
    QXShape shape;
    QXShape3D box;
    global("shape", &shape, "QXShape");
    global("box", &box, "QXShape3D");
    // A circle in steps of 45 degrees has 360 / 45 = 8 segments. With four vertices for each
    // segment, the line and the rectangle, that makes 4 + 32 + 4 = 40.
    EXPECT_EQ(run(R"(
        shape:setPenColor(0.5, 0.25, 0)
        shape:setPenSize(2.9)
        shape:drawLine(test.point(0, 0), test.point(10, 0))
        shape:drawCircle(test.point(0, 0), 5, false, 45)
        shape:drawColorRect(test.point(0, 0), test.point(1, 1), test.color(1, 0, 0, 1))
        box:drawBoundBox(test.vec(0,0,0), test.vec(1,0,0), test.vec(0,1,0), test.vec(1,1,0),
                         test.vec(0,0,1), test.vec(1,0,1), test.vec(0,1,1), test.vec(1,1,1))
        assert(QXShape3D:new_local():getType() == QXShape3D.sType)
        assert(QXShapeFixed:new_local():getType() == QXShapeFixed.sType)
    )"),
              "");
    // Script numbers lose their fraction on the way to an int, so 2.9 arrives as 2.
    EXPECT_EQ(shape.getPenSize(), 2);
    EXPECT_FLOAT_EQ(shape.getPenColor()[3], 1.0f);
    // One line, eight outline segments, one rectangle.
    EXPECT_EQ(shape.getVertexCount(), 4u + 8u * 4u + 4u);
    // A pen of size 2 reaches one unit to each side of the line at y = 0, hence -1 here.
    EXPECT_FLOAT_EQ(shape.getVertices()[1], -1.0f);
    EXPECT_EQ(box.getVertexCount(), 8u);
    // A bound box with a corner missing or nil draws nothing and is no error.
    EXPECT_EQ(run(R"(
        local v = test.vec(0, 0, 0)
        box:drawBoundBox(v, v, v, v, v, v, v)
        box:drawBoundBox(v, v, nil, v, v, v, v, v, false)
        box:drawBoundBox()
    )"),
              "");
    EXPECT_EQ(box.getVertexCount(), 8u);

    // A nil point is the wrapper's argument error, not a null reference.
    const std::string error = run("shape:drawLine(nil, test.point(1, 1))");
    EXPECT_NE(error.find("drawLine"), std::string::npos) << error;
    EXPECT_NE(run("box:drawLine3D(test.vec(0, 0, 0), nil)"), "");
    // Unlike a point, a mask may be nil.
    EXPECT_EQ(run("shape:setMask(nil) shape:setPenSize(-2.9)"), "");
    // Truncation goes toward zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(shape.getPenSize(), -2);
    EXPECT_EQ(run("shape:setPenSize(1e300)"), "");
    // A number beyond the int range is clamped to the largest int.
    EXPECT_EQ(shape.getPenSize(), 2147483647);
}

// The straight path leaves out the start cell and holds the centres of the cells after it: from
// (5, 5) to (200, 5) it goes from column 0 to column 4, so it has four points, the last at x = 4 *
// 48 + 24 = 216. The callback runs even when there is no path: seen starts as false, so nil
// afterwards proves a call with nil. The search between two wall cells fails with range 0 and
// succeeds with range 1.
TEST_F(WorldScriptTest, MapsGridsAndPaths)
{
    // The header gives 480 by 96 units and tiles of 48 by 32, hence 10 columns and 3 rows, one
    // byte per cell, row by row. Row 1 spans y from 32 up to 64, so (100, 40) lies in the wall and
    // (440, 40), in column 9, in its gap. Division drops the fraction toward zero for negative
    // positions too: -47 still counts as column 0, while -48 falls outside.
    EXPECT_EQ(run(R"(
        -- A byte array is a fixed buffer: the header, the tile sizes and 30 cells.
        local bytes = QXByteArray:new_local()
        bytes:init(16 + 8 + 30)
        for _, v in ipairs({480, 96, 0, 0}) do bytes:writeInt(v) end
        bytes:writeShort(0) bytes:writeShort(0) bytes:writeShort(48) bytes:writeShort(32)
        -- 10 x 3 cells, a wall in row 1 with a gap at column 9.
        for row = 0, 2 do
            for col = 0, 9 do
                bytes:writeByte((row == 1 and col < 9) and 1 or 0)
            end
        end
        local map = QXMap:new_local()
        assert(map:getAStar() == nil)
        map:updateQueue(0, 0)
        local ok, url = map:init(bytes, "maps/field_1.map")
        assert(ok == true and url == "maps/field_1.map")
        assert(map:getName() == "field")
        assert(map:getMapWidth() == 480 and map:getTileCol() == 0)
        local grid = map:getAStar()
        assert(grid:getTileXNum() == 10 and grid:getTileYNum() == 3)
        assert(grid:getTileSizeX() == 48)
        assert(not grid:isWalkable(100, 40) and grid:isWalkable(440, 40))
        assert(grid:getWeatherID(-48, 5) == -1 and grid:getWeatherID(-47, 5) == 0)
        grid:setWeatherID(5, 5, 18)
        assert(grid:getWeatherID(5, 5) == 2)
        assert(grid:getBlock(-1, 0) == false)
        grid:setBlock(3, 0, true)
        assert(grid:getBlock(3, 0) == true)
        grid:setBlock(3, 0, false)

        -- Same cell: nil without direct, the end point with it.
        assert(grid:findPath(5, 5, 20, 20) == nil)
        local one = grid:findPath(5, 5, 20, 20, 3, true)
        assert(one:size() == 1 and test.xy(one:get(0)) == 20)
        -- Four numbers: range 3; a row without walls goes straight.
        local p = grid:findPath(5, 5, 200, 5)
        assert(p:size() == 4 and test.xy(p:get(3)) == 192 + 24)
        assert(p:get(-1) == nil and p:get(4) == nil)
        -- Round the wall to the other side, into a vector of our own.
        local out = QXPointVector()
        local seen = false
        local r = grid:findPath(5, 80, 5, 75, 3, false, QXFunction(function(v) seen = v end), out)
        assert(r == nil and seen == nil, "same cell: " .. tostring(seen))
        r = grid:findPath(24, 16, 24, 80, 3, false, QXFunction(function(v) seen = v end), out)
        assert(r ~= nil and seen ~= nil and out:size() > 0)
        local lx, ly = test.xy(out:get(out:size() - 1))
        assert(lx == 24 and ly == 80)
        -- Five numbers: the range is the fifth; direct stays false.
        assert(grid:findPath(5, 5, 440, 5, 0) ~= nil)
        assert(grid:findPath(5, 40, 100, 40, 0) == nil, "a wall cell with range 0")
        assert(grid:findPath(5, 40, 100, 40, 1) ~= nil, "range 1 finds a free cell")
        -- The shared vector is one object.
        assert(grid:findPath(5, 5, 100, 5) == grid:findPath(5, 5, 150, 5))

        QXMap.sFillZero = true
        assert(QXMap.sFillZero == true)
        QXMap.sTilePicPath = "tiles/"
        assert(QXMap.sTilePicPath == "tiles/")
        assert(map:getMapUnit(0, 0) == nil)
        local u = QXMapUnit()
        assert(u:getMapCol() == -1)
        u:setMapCol(3.7)
        assert(u:getMapCol() == 3)
        local again, back = map:init(nil, "x.map")
        assert(again == false and back == "x.map")
    )"),
              "");
}

TEST_F(WorldScriptTest, FindPathWithANilCallbackIsAnArgumentError)
{
    // map is a global since the nil call below runs as a chunk of its own, and locals end with
    // their chunk. The grid is 96 / 48 = 2 by 32 / 32 = 1 cells; the fifth short supplies the two
    // cell bytes, both zero.
    EXPECT_EQ(run(R"(
        local bytes = QXByteArray:new_local()
        bytes:init(16 + 10)
        for _, v in ipairs({96, 32, 0, 0}) do bytes:writeInt(v) end
        for _, v in ipairs({0, 0, 48, 32, 0}) do bytes:writeShort(v) end
        map = QXMap:new_local()
        assert(map:init(bytes, "m.map"))
    )"),
              "");
    // Leaving the callback out is allowed, as the searches with six arguments in MapsGridsAndPaths
    // show; passing nil in its place is not.
    const std::string error = run("map:getAStar():findPath(5, 5, 60, 5, 3, false, nil)");
    EXPECT_NE(error.find("findPath"), std::string::npos) << error;
}

// A map's path finder is one object for the map's life: reading the map
// again keeps the script's value and refills it; deleting the map makes the
// value invalid. Points taken from a path read as invalid once a search
// refills their vector, which may move them.
TEST_F(WorldScriptTest, PathFinderAndPathPointsNeverOutliveTheirStorage)
{
    // x = 60 lies in column 1, whose centre is 48 + 24 = 72, so the first path has one point; x =
    // 230 lies in column 4 and gives four. The new first point is again at 72, so only the invalid
    // check tells the old value from the new. invalid() looks for the message about self, since
    // another error would prove nothing.
    EXPECT_EQ(run(R"(
        local function mapBytes(cols, rows)
            local bytes = QXByteArray:new_local()
            bytes:init(16 + 8 + cols * rows)
            for _, v in ipairs({cols * 48, rows * 32, 0, 0}) do bytes:writeInt(v) end
            bytes:writeShort(0) bytes:writeShort(0) bytes:writeShort(48) bytes:writeShort(32)
            for i = 1, cols * rows do bytes:writeByte(0) end
            return bytes
        end
        local function invalid(f)
            local ok, err = pcall(f)
            return not ok and tostring(err):find("invalid 'self'") ~= nil
        end
        local map = QXMap:new()
        assert(map:init(mapBytes(10, 3), "a.map"))
        local grid = map:getAStar()
        assert(map:init(mapBytes(5, 2), "b.map"))
        assert(map:getAStar() == grid)
        assert(grid:getTileXNum() == 5 and grid:getTileYNum() == 2)

        -- A vector of our own, one point long, then grown by a longer path.
        local out = QXPointVector()
        assert(grid:findPath(5, 5, 60, 5, 3, false, QXFunction(function() end), out) == out)
        assert(out:size() == 1)
        local first = out:get(0)
        assert(first.x == 72)
        grid:findPath(5, 5, 230, 5, 3, false, QXFunction(function() end), out)
        assert(out:size() == 4)
        assert(invalid(function() return first.x end), "a point of the refilled vector")
        assert(out:get(0).x == 72)

        -- The shared vector the same way.
        local shared = grid:findPath(5, 5, 60, 5)
        local p = shared:get(0)
        assert(grid:findPath(5, 5, 230, 5) == shared)
        assert(invalid(function() return p.y end), "a point of the shared vector")

        map:delete()
        assert(invalid(function() return grid:getTileXNum() end), "the finder of a deleted map")
        assert(invalid(function() return grid:findPath(5, 5, 60, 5) end))
    )"),
              "");
}

// A search's callback deletes the map whose finder runs it, or reads the map
// again: the search hands back the vector it filled, which is the script's.
TEST_F(WorldScriptTest, AFindPathCallbackFreesTheMapItSearches)
{
    for (const char* inside : {"map:delete()", "map:init(mapBytes(4, 2), 'c.map')"}) {
        SCOPED_TRACE(inside);
        // loadstring compiles this text as a separate chunk, which sees globals only; map and
        // mapBytes are globals for that reason.
        lua_pushstring(L, inside);
        lua_setglobal(L, "inside");
        // The smaller map ends at x = 4 * 48 = 192, short of the target at 230, so four points can
        // come only from the search that began before the callback. The map is deleted at the end
        // only if the callback has not done so, which tolua.isnull tells.
        EXPECT_EQ(run(R"(
            function mapBytes(cols, rows)
                local bytes = QXByteArray:new_local()
                bytes:init(16 + 8 + cols * rows)
                for _, v in ipairs({cols * 48, rows * 32, 0, 0}) do bytes:writeInt(v) end
                bytes:writeShort(0) bytes:writeShort(0) bytes:writeShort(48) bytes:writeShort(32)
                for i = 1, cols * rows do bytes:writeByte(0) end
                return bytes
            end
            map = QXMap:new()
            assert(map:init(mapBytes(10, 3), "a.map"))
            local grid = map:getAStar()
            local out = QXPointVector:new_local()
            local during = assert(loadstring(inside))
            local seen
            local answer = grid:findPath(5, 5, 230, 5, 3, false, QXFunction(function(path)
                seen = path
                during()
            end, "QXPointVector"), out)
            assert(seen ~= nil, "the callback had the path")
            assert(answer == out and out:size() == 4, "the vector of the search")
            if not tolua.isnull(map) then
                map:delete()
            end
        )"),
                  "");
    }
}

}  // namespace

namespace {

// A terrain as a scene made empty with (2, 2, 8, 32, 32, 2) holds it: 2 x 2
// chunks of 8 x 8 cells, 32 units each, every chunk built.
std::unique_ptr<QXTerrain> emptySceneTerrain()
{
    std::unique_ptr<QXTerrain> t(QXTerrain::createObj());
    t->initWithSize(2, 2, 8, 32, 2, true);
    for (QXTerrainChunk* chunk : t->mChunks)
        t->addChunk(chunk);
    return t;
}

}  // namespace

// The terrain keeps two sets of heights. getHeightVal with false reads the one the brushes write,
// so 10 shows at once; with true, or no third argument, it reads the one that stays 0 until
// genHeightVal updates it. The brush centre (64, 64) is grid point (2, 2) at 32 units a tile,
// which the C++ checks read afterwards.
TEST_F(WorldScriptTest, TerrainHeightsFollowTheBrushesAndGenHeightVal)
{
    std::unique_ptr<QXTerrain> t = emptySceneTerrain();
    global("terrain", t.get(), "QXTerrain");
    // Chunks are looked up by one index, col + row * 2: (2, 0) and (0, 1) both give 2, while (0,
    // 2) gives 4, past the four chunks, and (-1, 0) gives -1, so both are nil. Brushes given a nil
    // terrain or point raise no error, nor does an erase with -1 or 99.
    EXPECT_EQ(run(R"(
        assert(QXTerrain.MAX_TEXTURE_CNT == 4)
        assert(terrain:getCol() == 2 and terrain:getRow() == 2 and terrain:getTile() == 8)
        assert(terrain:getTileSize() == 32 and terrain:getExportSize() == 2)
        assert(terrain:getTerrainChunk(0, 0) ~= nil)
        assert(terrain:getTerrainChunk(2, 0) == terrain:getTerrainChunk(0, 1))
        assert(terrain:getTerrainChunk(0, 2) == nil)
        assert(terrain:getTerrainChunk(-1, 0) == nil)
        local c = test.point(64, 64)
        QXTerrainEditor:increaseHeightVals(terrain, c, 64, 10)
        assert(terrain:getHeightVal(64, 64, false) == 10)
        assert(terrain:getHeightVal(64, 64, true) == 0)
        assert(terrain:getHeightVal(64, 64) == 0)
        terrain:genHeightVal()
        assert(terrain:getHeightVal(64, 64, true) == 10)
        assert(terrain:getHeightVal(64, 64) == 10)
        assert(terrain:getHeightVal(-500, 3) == 0)
        QXTerrainEditor:increaseLevelling(terrain, c, 64, 4, false)
        assert(terrain:getHeightVal(64, 64, false) == 4)
        terrain.mUVTile = 2.5
        assert(terrain.mUVTile == 2)
        QXTerrainEditor:increaseHeightVals(nil, c, 64, 10)
        QXTerrainEditor:increaseHeightVals(terrain, nil, 64, 10)
        QXTerrainEditor:eraseBlendAlphaData(terrain, -1, 0)
        QXTerrainEditor:eraseBlendAlphaData(terrain, 0, 99)
        local tex = QXTerrainEditor:increaseBlendAlphaData(terrain, test.point(1, 1), 10, 1, "grass.png")
        assert(tex == "grass.png")
        local chunk = terrain:getTerrainChunk(0, 0)
        assert(chunk:getTextureSize() == 1 and chunk:getTextureFile(0) == "grass.png")
        assert(chunk:getTextureFile(1) == nil and chunk:getTextureFile(-1) == nil)
        QXTerrainEditor:increaseShadowAlphaData(terrain, c, 64, 1000)
        QXTerrainEditor:increaseColorVal(terrain, c, 64, 1, 0x336699)
        QXTerrainEditor:increaseWater(terrain, test.point(10, 10), 0, 150, 0x0080FF, "water.png")
    )"),
              "");
    EXPECT_EQ(t->mUVTile, 2);
    // The top byte holds the shadow: 1000 was asked for, but it is capped at 100.
    EXPECT_EQ(t->mAlphaData[static_cast<std::size_t>(2 + 2 * t->gridWidth())] >> 24, 100u);
    // At strength 1 the brush colour 0x336699 is taken in full at the centre, with the top byte at
    // FF.
    EXPECT_EQ(t->mColorVals[static_cast<std::size_t>(2 + 2 * t->gridWidth())], 0xFF336699u);
    ASSERT_EQ(t->mWaters.size(), 1u);
    EXPECT_EQ(t->mWaters[0]->getVertexCount(), 4u);
}

// Writing color copies the value, so changing c afterwards leaves o.color.r at 0.5; reading
// position gives the object's own vector, so p.x = 7 changes the object. The type field drops the
// fraction of 2.7 and clamps 1e300 to 2147483647.
TEST_F(WorldScriptTest, SceneObjectAndLampFields)
{
    EXPECT_EQ(run(R"(
        assert(QXSceneObj.OBJ_NORMAL == 0 and QXSceneObj.OBJ_SELFGLOW == 3)
        assert(QXSceneObj.sInitLightBake == true and QXSceneObj.sInitSceneTree == false)
        local o = QXSceneObj:createObj()
        assert(o.type == 0 and o.receiveShadow == true and o.openBake == true and o.obj == nil)
        assert(o.scale.x == 1 and o.color.a == 1)
        o.type = 2.7
        assert(o.type == 2)
        o.type = 1e300
        assert(o.type == 2147483647)
        o.name = "rock"
        o.file = "rock.mesh"
        local c = test.color(0.5, 0.25, 1, 1)
        o.color = c
        c.r = 0
        assert(o.color.r == 0.5)
        local p = o.position
        p.x = 7
        assert(o.position.x == 7)
        o:update()
        assert(o:getType() == QXSceneObj.sType)
        o:delete()

        local lamp = QXLamp:createObj()
        assert(lamp.range == 50 and lamp.strength == 1 and lamp.obj == nil)
        lamp.range = 99.9
        assert(lamp.range == 99)
        lamp.strength = 50
        local marker = QXObj3D:new()
        lamp.obj = marker
        assert(lamp.obj == marker)
        lamp:update()
        assert(marker:getAlpha() == 1)
        lamp:delete()
    )"),
              "");
}
