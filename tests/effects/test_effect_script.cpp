// The effect classes' script API, run as Lua chunks of plain asserts on the
// effect files of tests/effects/data, which the engine loads through its
// asset queue. test.run(ms, steps) advances the frame loop and ends each
// frame as the stage does.
#include "tests/effects/EffectTestSupport.h"

#include <lua.hpp>
#include <memory>
#include <vector>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/particles/ParticlesBindings.h"
#include "display/QXRenderStateStack.h"
#include "render/QXCamera.h"
#include "render/QXRenderer.h"
#include "render/scene/QXDebugBounds.h"
#include "tests/support/LuaChunk.h"
#include "tolua++.h"

using namespace effects_test;

namespace {

// Lua calls plain C functions, which get no fixture pointer, so test.run reaches the running
// test's engine through this variable. Its address is a template argument of luaRunEndedFrames,
// which needs static storage; the value may still change from test to test.
EffectEngine* sEngine = nullptr;

// GoogleTest builds a new fixture for each test, so each chunk starts with its own engine and its
// own Lua state. The helpers below are static because Lua stores them as bare function pointers;
// what they need must come from their arguments or from static data.
class EffectScriptTest : public ::testing::Test {
protected:
    // The order matters: the bindings are registered and the state attached to the host before a
    // chunk can run, and the "test" table is filled last.
    void SetUp() override
    {
        sEngine = &engine;
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        // Both binding sets go into testModules() first, because registerScriptApi is then handed
        // that same collection for this state.
        registerCoreBindings(testModules());
        registerParticlesBindings(testModules());
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        // The new table stays on the stack while the helpers are added: each push puts a function
        // above it, so the table is at -2, and lua_setfield pops the function again. lua_setglobal
        // pops the table at the end and leaves the stack as it was.
        lua_newtable(L);
        // The extra parentheses are needed because lua_pushcfunction is a macro: without them the
        // comma between the template arguments would split this into one macro argument too many.
        lua_pushcfunction(L, (&luaRunEndedFrames<EffectEngine, &sEngine>));
        lua_setfield(L, -2, "run");
        lua_pushcfunction(L, &EffectScriptTest::luaNewXML);
        lua_setfield(L, -2, "newXML");
        lua_pushcfunction(L, &EffectScriptTest::luaXMLText);
        lua_setfield(L, -2, "xmlText");
        lua_pushcfunction(L, &EffectScriptTest::luaDraw);
        lua_setfield(L, -2, "draw");
        lua_pushcfunction(L, &EffectScriptTest::luaOutlines);
        lua_setfield(L, -2, "outlines");
        lua_pushcfunction(L, &EffectScriptTest::luaShapes);
        lua_setfield(L, -2, "shapes");
        lua_setglobal(L, "test");
    }
    // Runs before the engine member is destroyed, so finalizers that lua_close triggers still find
    // a live engine. The state is closed before the documents go, and sEngine is cleared last.
    void TearDown() override
    {
        ScriptHost::detach(L);
        lua_close(L);
        // Lua values made by test.newXML hold bare pointers into this list, so the documents may
        // go only once the state that holds those values is closed.
        sDocuments.clear();
        // The switch is static and outlives the fixture. A chunk that fails an assert halfway
        // never reaches its own reset, and the next test would start with outlines on.
        QXRenderer::sShowBounds = false;
        // Objects given up during the test may wait for the end of a frame to be deleted; this
        // ends one so that they do not pass into the next test.
        engine.endFrame();
        sEngine = nullptr;
    }

    // The tests expect an empty string back; any other text fails the comparison and is printed
    // with it, which shows what went wrong in the chunk.
    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // A document the fixture keeps, named "effect", as a QXXML value.
    static int luaNewXML(lua_State* L)
    {
        // The list holds pointers to the trees, so when it grows only the pointers move and
        // addresses already given to Lua stay valid.
        sDocuments.push_back(std::make_unique<QXXMLTree>());
        sDocuments.back()->init("effect");
        // Pushed without handing over ownership: the collector must not free the tree, because the
        // list above does.
        tolua_pushusertype(L, sDocuments.back().get(), "QXXML");
        return 1;
    }

    static int luaXMLText(lua_State* L)
    {
        // The cast checks no type, so the argument has to be a value from test.newXML; a missing
        // argument reads as null and gives an empty string.
        auto* doc = static_cast<QXXMLTree*>(tolua_tousertype(L, 1, nullptr));
        // lua_pushstring copies the text, so the pointer from c_str() has to last only to the end
        // of this statement.
        lua_pushstring(L, doc ? doc->saveText().c_str() : "");
        return 1;
    }

    // test.draw(object): renders the object as the root of a frame, seen by
    // a camera that has the origin in view.
    static int luaDraw(lua_State* L)
    {
        auto* object = static_cast<QXDisplayObject*>(tolua_tousertype(L, 1, nullptr));
        // luaL_error leaves the function at once, so the check comes before the render state stack
        // is built.
        if (!object)
            return luaL_error(L, "test.draw needs a display object");
        QXCamera& camera = QXCamera::sceneCamera();
        camera.ortho(64.0f, 64.0f, 1.0f, 1000.0f);
        // The eye stands 500 units from the origin on the z axis, within the depth range of 1 to
        // 1000 set above, so objects near the origin are neither too close nor too far to be
        // drawn.
        camera.lookAt(0.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);
        // Each draw gets a new, reset stack, so no render state is carried over from an earlier
        // test.draw.
        QXRenderStateStack stack;
        stack.reset();
        object->render(&stack);
        return 0;
    }
    // test.outlines(object): line segments of the object's debug outline.
    static int luaOutlines(lua_State* L)
    {
        // A box outline counts 12 segments, one for each edge, and an object without an outline
        // counts 0, which is how the chunks tell whether one was drawn.
        lua_pushnumber(L, QXDebugBounds::segmentCount(static_cast<QXObj3D*>(tolua_tousertype(L, 1, nullptr))));
        return 1;
    }
    // test.shapes(): objects with a debug outline kept.
    static int luaShapes(lua_State* L)
    {
        // The count covers every object and not just one, so chunks compare it with a number they
        // took earlier.
        lua_pushnumber(L, QXDebugBounds::shapeCount());
        return 1;
    }

    EffectEngine engine;
    lua_State* L = nullptr;
    // Static because luaNewXML has no fixture to store into. It therefore outlives each test, and
    // TearDown has to empty it.
    static std::vector<std::unique_ptr<QXXMLTree>> sDocuments;
};

std::vector<std::unique_ptr<QXXMLTree>> EffectScriptTest::sDocuments;

}  // namespace

// The file arrives over several frames, so the chunk steps up to 100 times until the effect is
// inited. Moving entry 0 to -1 means to the end: Spark, Smoke, Tail becomes Smoke, Tail, Spark, so
// Spark is then found at 2. Moving an entry onto itself returns false. The document is saved after
// Spark is deleted, so it must name Smoke and not Spark.
TEST_F(EffectScriptTest, LoadsAFileAndReachesItsSystemsAndGroups)
{
    EXPECT_EQ(run(R"(
        assert(QXEffectSystem.sLoadUsePack == false)
        local e = QXEffectSystem:new()
        local url = e:setEffect("fx/hit.effect")
        assert(url == "fx/hit.effect")
        for i = 1, 100 do
            if e:isInited() then break end
            test.run(16)
        end
        assert(e:isInited(), "loaded without a pack")
        assert(e:getResUrl() == "fx/hit.effect")
        assert(e:getParticleCount() == 3)
        assert(e:getParticle(3) == nil and e:getParticle(-1) == nil)
        assert(e:getParticle(0).mBindBoneName == "")
        assert(e:getParticleGroupCount() == 2)
        assert(e:getParticleGroup(2) == nil and e:getParticleGroup(-1) == nil)
        assert(e:getParticleGroup(0) ~= nil)
        local spark, name = e:getParticleSystem("Spark")
        assert(spark == e:getParticle(0) and name == "Spark")
        assert(e:getParticleSystem("none") == nil)
        assert(e.mDuration == 1.5 and e.mTimeScale == 2 and e.mBindPartName == "weapon")

        -- the list order, not the display order, moves
        assert(e:switchParticleSystem(1, 1) == false)
        assert(e:getParticle(1):getName() == "Smoke")
        assert(e:switchParticleSystem(0, -1) == true)
        assert(e:getParticle(2) == spark and e:findParticleSystem(spark) == 2)

        local other = QXEffectSystem:new_local()
        assert(other:findParticleSystem(spark) == -1)
        e:delParticleSystem(spark)
        assert(e:getParticleCount() == 2)

        local doc = test.newXML()
        e:saveXML(doc)
        local text = test.xmlText(doc)
        assert(text:find('name="Smoke"', 1, true) and not text:find('name="Spark"', 1, true), text)
        assert(text:find('<bind bone="elbow" part="weapon"', 1, true), text)
        e:stop()
        e:dispose()
        e:delete()
    )"),
              "");
}

// Numbers from Lua are converted to the field's type. 1.5 written to an integer reads back as 1;
// -5 written to an unsigned field wraps to 4294967296 - 5 = 4294967291; 1e12 keeps its remainder
// modulo 2^32, 3567587328. The colours are 0xFFFFFF and 0xFF0000 in decimal. The wave length is
// compared with a tolerance because 0.05 has no exact float value. setResUrl only names the
// effect, so the single added system is still the whole list.
TEST_F(EffectScriptTest, VariablesColourSoundAndInitWithEmpty)
{
    EXPECT_EQ(run(R"(
        local e = QXEffectSystem()
        assert(e.mFlowColour == 16777215 and e.mPatchColour == 16711680 and math.abs(e.mShakeWaveLen - 0.05) < 1e-6)
        assert(e.mPatchDirection == true and e.mRibbonSpace == 50 and e:getDrawingMask() == false)
        e.mModelGray = 1.5
        assert(e.mModelGray == 1, "integers truncate")
        e.mGhostCount = -5
        assert(e.mGhostCount == 4294967291, "unsigned numbers keep the low 32 bits")
        e.mRibbonSpace = 1e12
        assert(e.mRibbonSpace == 1e12 % 4294967296)
        e:setDrawingMask(true)
        assert(e:getDrawingMask())
        local s = QXParticleSystemRender:new()
        e:addParticleSystem(s)
        e:setColor(0.5, 0.25, 1)
        assert(s:getColor().a == 1 and s:getColor().g == 0.25)
        e:setPlaySound(true)
        assert(e.mPause == false)
        e:pause()
        assert(e.mPause == true)
        e:resume()
        assert(e.mPause == false)

        local heard = 0
        e:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function() heard = heard + 1 end))
        assert(not e:isInited())
        e:initWithEmpty()
        assert(e:isInited() and heard == 1)
        assert(e:setResUrl("fx/none.effect") == "fx/none.effect")
        assert(e:getResUrl() == "fx/none.effect" and e:getParticleCount() == 1, "nothing is loaded")
    )"),
              "");
}

// The last argument is the limit. With a limit of 2 the third call hands back the first effect and
// moves it behind the second, so index 1 holds first. The flight with neither point nor target,
// and the removal after it, assert no result: they only have to run without an error.
TEST_F(EffectScriptTest, AnAvatarWithAMaximumOfTwoReusesTheOldestEffect)
{
    EXPECT_EQ(run(R"(
        local a = QXAvatar:new_local()
        local first = a:setEffectSystem("fx/hit.effect", true, nil, nil, 0, 0, nil, nil, -1, 2)
        local second = a:setEffectSystem("fx/hit.effect", true, nil, nil, 0, 0, nil, nil, -1, 2)
        local third = a:setEffectSystem("fx/hit.effect", true, nil, nil, 0, 0, nil, nil, -1, 2)
        assert(first and second and first ~= second)
        assert(third == first, "the oldest is reused")
        assert(a:getEffectSystem("fx/hit.effect", 1) == first)
        test.run(16, 3)
        assert(first:getParticleCount() == 3)
        first:moveToTarget(nil, nil, 0.5)
        a:removeEffectSystem("fx/hit.effect")
        test.run(16)
    )"),
              "");
}

// An outline needs the global switch and a flag, either the system's own or its effect's. The
// first outline is still counted after the effect's flag is cleared, so if shapes is 1, drawing t
// makes 2, and disposing the effect removes both and leaves 0, which is shapes - 1. A box with no
// depth, or one holding a single point, still has 12 segments.
TEST_F(EffectScriptTest, ShownBoundsOutlineASystemByItsOwnFlagOrItsEffects)
{
    EXPECT_EQ(run(R"(
        assert(QXRenderer.sShowBounds == false)
        local e = QXEffectSystem:new()
        local s = QXParticleSystemRender:new()
        e:addParticleSystem(s)
        s:getAxisBox():mergePos(-4, -4, 0)
        s:getAxisBox():mergePos(4, 4, 0)
        e:setShowBounds(true)
        test.draw(e)
        assert(test.outlines(s) == 0, "nothing while the switch is off")
        QXRenderer.sShowBounds = true
        test.draw(e)
        assert(test.outlines(s) == 12, "the effect's flag outlines its system")
        assert(test.outlines(e) == 0, "the effect draws no outline of its own")

        local t = QXParticleSystemRender:new()
        e:addParticleSystem(t)
        e:setShowBounds(false)
        t:setShowBounds(true)
        t:getAxisBox():mergePos(1, 1, 0)
        local shapes = test.shapes()
        test.draw(e)
        assert(test.shapes() == shapes + 1 and test.outlines(t) == 12, "the system's own flag")

        e:dispose()
        assert(test.shapes() == shapes - 1, "disposing the effect removes its systems' outlines")
        assert(test.outlines(s) == 0 and test.outlines(t) == 0)
        e:delete()
        QXRenderer.sShowBounds = false
    )"),
              "");
}

// A particle system has one effect: adding it to a second effect moves it
// there, with its group membership left behind, so deleting the first
// effect leaves the system the second one shows. A listed system the script
// deletes leaves its effect's list; one the script made with new_local is
// the effect's once listed, and the collector leaves it alone.
TEST_F(EffectScriptTest, AddingASystemListedByAnotherEffectMovesIt)
{
    // The counts follow one path: the first effect goes from 3 to 2 as Spark moves, and the second
    // holds 1, stays at 1 when Spark is added again, reaches 2 with the new system and drops to 1
    // when that is deleted. Setting made to nil drops the script's last reference, so only the
    // ownership rule can keep the system alive. Frames and draws follow the deletions so that a
    // pointer left behind would be used.
    EXPECT_EQ(run(R"(
        local first = QXEffectSystem:new()
        first:setEffect("fx/hit.effect")
        for i = 1, 100 do
            if first:isInited() then break end
            test.run(16)
        end
        assert(first:isInited() and first:getParticleCount() == 3)
        local spark = first:getParticleSystem("Spark")
        local second = QXEffectSystem:new()
        second:addParticleSystem(spark)
        assert(first:getParticleCount() == 2 and first:findParticleSystem(spark) == -1, "the first effect let go")
        assert(second:getParticleCount() == 1 and second:getParticle(0) == spark)
        assert(spark:getParent() == second)
        second:addParticleSystem(spark)
        assert(second:getParticleCount() == 1, "listed once")
        assert(tolua.takeownership(spark) == false, "an effect's system is not the collector's")
        first:delete()
        test.run(16, 2)
        assert(not tolua.isnull(spark) and second:getParticle(0) == spark, "the moved system outlived its first effect")
        test.draw(second)

        local made = QXParticleSystemRender()
        second:addParticleSystem(made)
        made = nil
        collectgarbage("collect")
        collectgarbage("collect")
        assert(second:getParticleCount() == 2, "the collector left the listed system alone")
        local listed = second:getParticle(1)
        listed:delete()
        assert(second:getParticleCount() == 1 and second:getParticle(1) == nil, "a deleted system leaves the list")
        test.draw(second)
        second:delete()
        test.run(16, 2)
    )"),
              "");
}

// What a script may free or replace of an effect or a particle system from
// inside its OBJ_INITED, which runs inside the file's arrival (or at once
// when the file is cached): the load ends without it, and frames and draws
// go on.
TEST_F(EffectScriptTest, FreesFromInsideAnEffectsOrSystemsLoadListener)
{
    // The effect cases must hear OBJ_INITED exactly once, even when the listener sets another
    // file. The system cases need it at least once, since setting a particle file again may init
    // again; they act on the first call only, or that case would restart itself each time. An
    // effect may have been deleted by its own listener, so isnull is asked before it is drawn and
    // deleted. Errors are gathered by case and reported together at the end.
    EXPECT_EQ(run(R"(
        -- A listener's error is printed, not raised: collected here instead.
        local problems = {}
        local function guarded(case, f, ...)
            local ok, message = pcall(f, ...)
            if not ok then problems[#problems + 1] = case .. ": " .. tostring(message) end
        end
        local effectFrees = {
            function(e) e:delete() end,
            function(e) e:dispose() end,
            function(e) e:delParticleSystem(e:getParticle(0)) end,
            function(e) e:getParticle(0):delete() end,
            function(e) e:setEffect("fx/none.effect") end,
            function(e) e:stop() e:replay() end,
            function(e)
                local other = QXEffectSystem:new()
                other:addParticleSystem(e:getParticle(0))
                other:delete()
            end,
        }
        for round = 1, 2 do
            -- The first round loads the files, the second finds them cached.
            for i, free in ipairs(effectFrees) do
                local e = QXEffectSystem:new()
                local heard = 0
                e:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function()
                    heard = heard + 1
                    guarded("effect case " .. i, free, e)
                end))
                e:setEffect("fx/hit.effect")
                test.run(16, 20)
                assert(heard == 1, "effect case " .. i .. ": inited once")
                if not tolua.isnull(e) then
                    test.draw(e)
                    e:delete()
                end
                test.run(16, 2)
            end
        end

        local systemFrees = {
            function(s) s:delete() end,
            function(s) s:dispose() end,
            function(s) s:setParticleFile("fx/smoke.particle") end,
            function(s) s:resetEmitter("box") end,
            function(s) s.emitter = QXParticleSystem:createEmitter("ring") end,
            function(s)
                local a = QXParticleSystem:createAffector("drag_force")
                s:addAffector(a)
                local other = QXParticleSystem:createAffector("linear_force")
                s:addAffector(other)
                s:removeAffector(a)
                assert(tolua.isnull(a) and s:getAffectorCount() == 1)
            end,
            function(s) s:initTotalParticles(3) end,
        }
        for i, free in ipairs(systemFrees) do
            local e = QXEffectSystem:new()
            local s = QXParticleSystemRender:new()
            e:addParticleSystem(s)
            local heard = 0
            s:addEventListener(QXObjEvent.OBJ_INITED, QXFunction(function()
                heard = heard + 1
                if heard == 1 then guarded("system case " .. i, free, s) end
            end))
            s:setParticleFile("fx/smoke.particle")
            test.run(16, 20)
            assert(heard >= 1, "system case " .. i .. ": inited")
            e:replay()
            test.run(16, 5)
            test.draw(e)
            e:delete()
            test.run(16, 2)
        end
        assert(#problems == 0, table.concat(problems, "\n"))
    )"),
              "");
}
