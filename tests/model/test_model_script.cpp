// The model classes' script API, run as Lua chunks of plain asserts on the
// fixture models, which the engine loads through its asset queue. test.run
// (ms, steps) advances the frame loop; test.loaded(movable) tells whether
// its mesh and animation set have arrived.
#include "tests/model/ModelTestSupport.h"

#include <malloc.h>
#include <lua.hpp>

#include <chrono>

#include "ModelFixtures.h"
#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/model/ModelBindings.h"
#include "model/QXAnimationSet.h"
#include "model/QXMovable.h"
#include "tests/support/LuaChunk.h"
#include "tolua++.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (its malloc replaces glibc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace model_test;

namespace {

// Bytes the program holds on its heap now.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // The fields of mallinfo2 are size_t, so large heaps do not wrap as they could in the int
    // fields of mallinfo.
    return mallinfo2().uordblks;
#endif
}

// Lua calls plain C functions that carry no fixture pointer, so they reach the running test's
// engine through this. SetUp sets it and TearDown clears it.
ModelEngine* sEngine = nullptr;

// Gives each test an engine that serves the arm model's three files and a Lua state with the model
// bindings and the "test" helper table. Scripts start loads and then call test.run to let frames
// pass, since nothing advances the engine by itself. The engine is a member, so it is destroyed
// after TearDown has closed the Lua state, and objects collected at closing still find it alive.
class ModelScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sEngine = &engine;
        engine.net.succeed("m/arm.mesh", modelfix::writeMesh(modelfix::armMesh()));
        // The address joins the mesh's "m/arm" with "hero", the skeleton name in the animation
        // records.
        engine.net.succeed("m/armhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        engine.net.succeed("m/arm.txt", modelfix::armAnimationSet());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerModelBindings(testModules());
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        // Each lua_setfield pops the function just pushed and leaves the table on top at -1. The
        // final lua_setglobal pops the table, so the stack ends as it began.
        lua_newtable(L);
        lua_pushcfunction(L, &ModelScriptTest::luaRun);
        lua_setfield(L, -2, "run");
        lua_pushcfunction(L, &ModelScriptTest::luaLoaded);
        lua_setfield(L, -2, "loaded");
        lua_pushcfunction(L, &ModelScriptTest::luaCleared);
        lua_setfield(L, -2, "cleared");
        lua_setglobal(L, "test");
    }
    void TearDown() override
    {
        // The host lets go of the state before it is closed, so it never holds a closed one.
        ScriptHost::detach(L);
        lua_close(L);
        sEngine = nullptr;
    }

    // The tests take an empty result as success, so a failed Lua assert shows its message in the
    // comparison.
    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // test.run(ms, steps): steps frames of ms each.
    static int luaRun(lua_State* L)
    {
        // A missing or non-numeric argument raises a Lua error here, which ends the script.
        const float ms = static_cast<float>(luaL_checknumber(L, 1));
        const int steps = luaStepCount(L, 2);
        for (int i = 0; i < steps; ++i)
            sEngine->frame(ms);
        return 0;
    }

    static int luaLoaded(lua_State* L)
    {
        // The call does not check the value's type, so scripts must pass a movable. nil gives a
        // null pointer and the answer false.
        auto* movable = static_cast<QXMovable*>(tolua_tousertype(L, 1, nullptr));
        // Mesh and animation set are separate files and may arrive in different frames, so both
        // are asked for.
        lua_pushboolean(L, movable && movable->chunksBuilt && movable->getAnimSet() != nullptr);
        return 1;
    }

    // test.cleared(value): the value's pointer was cleared by its owner.
    static int luaCleared(lua_State* L)
    {
        // A bound value is a userdata block holding the object's pointer. Reading the block
        // directly allows a cleared value to be tested, where using it through the bindings would
        // raise an error. A value that is no userdata answers false.
        auto* box = static_cast<void**>(lua_touserdata(L, 1));
        lua_pushboolean(L, box && *box == nullptr);
        return 1;
    }

    ModelEngine engine;
    lua_State* L = nullptr;
};

}  // namespace

// setMesh only starts the load, so the script runs frames until all has arrived, with a limit of
// 100. The animation set m/arm.txt comes along with m/arm.mesh without being asked for.
TEST_F(ModelScriptTest, AMovablePlaysIdleAtThirtyFramesASecond)
{
    // Idle covers frames 10 to 40 at speed 1. Fifty frames of 10 ms are 0.5 s, or 15 animation
    // frames, which leads to 25; 24 is allowed because the float remainder may fall just short. At
    // play speed 2, another 0.1 s gives 6 frames, and at least 5 are asked for. setCurrTime(9)
    // lies past the 1 s length and shows the last frame, and setFrameID drops the fraction of
    // 17.9.
    EXPECT_EQ(run(R"(
        local m = QXMovable:createObj()
        assert(m:setMesh("m/arm.mesh") == "m/arm.mesh")
        for i = 1, 100 do
            if test.loaded(m) then break end
            test.run(16)
        end
        assert(test.loaded(m), "the model loads")
        assert(m:isInited())
        assert(m:getMeshUrl() == "m/arm.mesh")
        assert(m:getAnimSet():getResUrl() == "m/arm.txt")
        local name, next = m:setAnimName("idle", "", false, true)
        assert(name == "idle" and next == "")
        assert(m:getAnimName() == "idle")
        assert(m:getFrameID() == 10)
        assert(math.abs(m:getTotalTime() - 1) < 1e-6)
        test.run(10, 50)
        local frame = m:getFrameID()
        assert(frame >= 24 and frame <= 25, "frame 25 at 0.5 s, got " .. frame)
        assert(math.abs(m:getCurrTime() - (frame - 10) / 30) < 1e-5)

        -- Twice the play speed: twice the frames.
        m:setPlaySpeed(2)
        test.run(10, 10)
        assert(m:getFrameID() - frame >= 5, "play speed 2")
        m:pausePlay()
        local paused = m:getFrameID()
        test.run(10, 10)
        assert(m:isPausePlay() and m:getFrameID() == paused)
        m:resumePlay()
        m:setCurrTime(9)
        assert(m:getFrameID() == 40, "past the end shows the last frame")
        m:setFrameID(17.9)
        assert(m:getFrameID() == 17)
        assert(m:getStartFrame() == 10 and m:getTotalFrame() == 30)
        assert(m:getSkeleton() == nil or m:getSkeleton() ~= nil)
        local id, mtrl = m:getSkinID(), m:getSkinMtrl()
        assert(id == 0 and mtrl == "")
        assert(m:setSkinID(2, "") == "")
        assert(m:getSkinID() == 2)
        m:delete()
    )"),
              "");
}

// Edits made through the script act on the set itself, so the text written at the end shows which
// changes reach a saved file. Several calls also return their string arguments, which is why a
// name often follows the main result.
TEST_F(ModelScriptTest, TheAnimationSetIsReadAndEditedInPlace)
{
    // The hit mark at 25 is 15 frames after the start, and speed 1.5 plays 45 frames a second, so
    // its time is 15 / 45 s. Storing -5 in an unsigned field gives 2^32 - 5 = 4294967291; the
    // start is put back to 10 because the written line is checked later. The position is reset to
    // 0 before reading, as writing leaves it at the end. "idle" is listed without a record and
    // "jump" has a record without being listed, so neither is written, while the renamed "greet"
    // is.
    EXPECT_EQ(run(R"(
        local m = QXMovable:createObj()
        m:setAnimSet("m/arm.txt")
        for i = 1, 50 do
            if m:getAnimSet() then break end
            test.run(16)
        end
        local set = m:getAnimSet()
        assert(set, "the set arrives")
        assert(m:getHitpointTime(0) == 0 or m:getAnimName() == "attack")

        local attack, name = set:getAnim("attack")
        assert(name == "attack")
        assert(attack.skeletonFile == "hero" and attack.frameStart == 10 and attack.frameEnd == 40)
        assert(math.abs(attack.frameSpeed - 1.5) < 1e-6 and attack.soundFile == "hit.wav")
        local t = set:getHitpointTime("attack", 0)
        assert(math.abs(t - 15 / 45) < 1e-6)
        assert(set:getHitpointTime("attack", -1) == 0)
        local frame, again = set:getTimeFrameID("idle", 0.5)
        assert(frame == 25 and again == "idle")
        assert(set:getTimeFrameID("idle", 5) == 40)
        assert(set:getCurrTime("idle", 5) == 0)
        assert(set:getTotalTime("idle") == 1)
        assert(set:getBindBone() == "elbow" and set:getBindRotate() == 90)
        assert(set:getAnimBind("sword"):getBone() == "elbow")
        assert(set:getAnimBind("none") == nil)

        -- Unsigned fields truncate and keep the low 32 bits.
        attack.frameStart = 2.7
        assert(attack.frameStart == 2)
        attack.frameStart = -5
        assert(attack.frameStart == 4294967291)
        attack.frameStart = 10

        local made, n, skel = set:addAnim("jump", "hero", false, 1, 0, 15)
        assert(made.name == "jump" and n == "jump" and skel == "hero")
        assert(set:getAnim("jump") ~= nil)
        assert(set:getAnimList():size() == 3, "addAnim leaves the list alone")
        set:removeAnim("idle")
        assert(set:getAnim("idle") == nil and set:getAnimList():size() == 3)
        local old, new = set:changeAnimName("wave", "jump")
        assert(old == "wave" and new == "jump")
        assert(set:getAnim("wave") ~= nil, "jump exists: nothing changes")
        set:changeAnimName("wave", "greet")
        assert(set:getAnim("greet").name == "greet")

        local bytes = QXByteArray()
        set:writeByteArray(bytes)
        bytes:setPosition(0)
        local text = bytes:readUTFBytes(bytes:getLength())
        assert(text:find("attack=0;\"hero\",0,1.5,10,40\r\n", 1, true), text)
        assert(text:find("greet=0;", 1, true), text)
        assert(not text:find("idle=", 1, true), text)
        assert(not text:find("jump=", 1, true), text)
        m:delete()
    )"),
              "");
}

TEST_F(ModelScriptTest, ObjectMembersAndValuesThatOutliveTheirObject)
{
    // setColor(1, 0.5, 0) reads back as 0xff7f00 because 0.5 * 255 = 127.5 is cut to 127. The
    // scale 1, 0, 2 is refused as a whole: z stays 1 though its own value was valid. The colour
    // value points into its object, so deleting the object must clear it, or a later read would
    // touch freed memory. The image is made without new, so it is left to the collector.
    EXPECT_EQ(run(R"(
        local o = QXObj3D:new()
        o:setColorRGB(0x336699)
        assert(o:getColorRGB() == 0x336699)
        local c = o:getColor()
        assert(not test.cleared(c))
        o:setColor(1, 0.5, 0)
        assert(o:getColorRGB() == 0xff7f00)
        local value, name = o:getIntData("type")
        assert(value == 0 and name == "type")
        assert(o:setBindParent(nil, "hand") == "hand")
        assert(o:getParent() == nil)
        o:setPosition(1, 2, 3)
        assert(o:getPositionZ() == 3)
        o:setScale(1, 0, 2)
        assert(o:getScaleZ() == 1, "a scale of 0 is refused")
        assert(o:getAxisBox() ~= nil and o:getBoundBox() ~= nil)
        assert(o:getBoxHeight() == 0)
        o:delete()
        -- The colour pointed into the object: it is cleared, not read.
        assert(test.cleared(c))

        local image = QXImage3D()
        image:setPosition(4, 5, 6)
        image:setImage2D(true)
        assert(image:isImage2D() and image:getPosition() ~= nil)
    )"),
              "");
}

// A new_local object handed to a parent is the parent's: the collector
// must not delete it while the display tree holds it.
TEST_F(ModelScriptTest, AParentTakesANewLocalObjectOverFromTheCollector)
{
    // An object made by QXObj3D() belongs to the collector, one made by QXObj3D:new() to the
    // script, which must delete it. Binding to a parent moves the child out of the collector's
    // hands, so dropping the last Lua reference must not shrink the child list. Two collections
    // are run because Lua finalizes a userdata in one cycle and frees its memory in a later one.
    // Afterwards the child has to be deleted explicitly, which also takes it out of the parent.
    // Binding to nil hands nothing over.
    EXPECT_EQ(run(R"(
        local parent = QXSprite3D:new()
        local child = QXObj3D()
        child:setBindParent(parent, "hand")
        child = nil
        collectgarbage()
        collectgarbage()
        assert(parent:numChildren() == 1, "the child stays in the tree")
        local kept = parent:getChildAt(0)
        kept:setPositionX(3)
        kept:delete()
        assert(parent:numChildren() == 0)
        parent:delete()

        -- Not handed to a parent, it is collected as usual.
        local loose = QXObj3D()
        loose:setBindParent(nil)
        loose = nil
        collectgarbage()
    )"),
              "");
}

// A parent that refuses the object (an index outside its list, the object
// itself, one of the object's children) does not take it over: the
// collector still frees it.
TEST_F(ModelScriptTest, AParentThatRefusesTheObjectLeavesItToTheCollector)
{
    // Taken before the script, so objects left by earlier tests do not disturb the comparison.
    const int before = QXObj3D::sType.liveCount;
    // Index 5 lies outside an empty child list, an object cannot be its own parent, and binding it
    // under its own child would close a loop in the tree. In the last case the inner object is
    // made with new, so the script deletes it itself. Each refused object goes out of scope at the
    // end of its loop turn, and the collections after the loop can free all three.
    EXPECT_EQ(run(R"(
        local parent = QXSprite3D:new()
        for _, bind in ipairs({
            function(o) o:setBindParent(parent, "hand", 5) end,
            function(o) o:setBindParent(o) end,
            function(o)
                local inner = QXObj3D:new()
                o:addChild(inner)
                o:setBindParent(inner, "", -1)
                inner:delete()
            end,
        }) do
            local o = QXObj3D()
            bind(o)
            assert(o:getParent() == nil, "refused")
        end
        collectgarbage()
        collectgarbage()
        assert(parent:numChildren() == 0)
        parent:delete()
    )"),
              "");
    // An object wrongly treated as taken over would have no owner left and would keep this count
    // up.
    EXPECT_EQ(QXObj3D::sType.liveCount, before) << "every refused object was collected";
}

// A record the set removed is freed: a script still holding it gets an error
// rather than the freed memory, a later record of the same name is a new
// value, and a movable playing it lets go of it (and plays the new one once
// restarted).
TEST_F(ModelScriptTest, ARemovedAnimationRecordIsGoneForItsHolders)
{
    // The held value must stay cleared even after a new "idle" is added, whatever address the new
    // record gets. The movable does not pick the new record up by name: it stands still until
    // setAnimName starts it again. In the last part the listener removes the record while the
    // clock is still stepping through it, then adds and removes others of the same name. The 20
    // frames of 100 ms make 60 animation frames on a 31-frame range, and the end may still be
    // raised only once.
    EXPECT_EQ(run(R"(
        local m = QXMovable:createObj()
        assert(m:setMesh("m/arm.mesh") == "m/arm.mesh")
        m:setAnimSet("m/arm.txt")
        for i = 1, 100 do
            if test.loaded(m) then break end
            test.run(16)
        end
        assert(test.loaded(m), "the model loads")
        local set = m:getAnimSet()
        m:setAnimName("idle", "", false, true)
        test.run(10, 5)
        local held = set:getAnim("idle")
        assert(held.name == "idle")
        set:removeAnim("idle")
        assert(test.cleared(held), "the removed record's value is cleared")
        assert(not pcall(function() return held.frameEnd end))
        test.run(10, 5)
        local frame = m:getFrameID()
        test.run(10, 5)
        assert(m:getFrameID() == frame, "nothing plays without the record")

        local again = set:addAnim("idle", "hero", false, 1, 0, 30)
        assert(again.name == "idle" and test.cleared(held), "a new record is a new value")
        m:setAnimName("idle", "", false, true)
        test.run(10, 10)
        assert(m:getFrameID() > 0, "the new record plays")

        -- Removed by a listener of the clock's own events, while the clock
        -- steps through it, and again and again within one listener.
        local ends = 0
        m:addEventListener(QXObjEvent.ENT_FRAMEEND, QXFunction(function()
            ends = ends + 1
            set:removeAnim("idle")
            for i = 1, 100 do
                set:addAnim("idle", "hero", false, 1, 0, 30)
                set:removeAnim("idle")
            end
        end))
        test.run(100, 20)
        assert(ends == 1 and set:getAnim("idle") == nil, "the end came once, and nothing plays after it")
        m:delete()
    )"),
              "");
}

// Adding and removing a record again and again costs the same each time and
// keeps nothing: n and 4n cycles in one run, time and live heap compared.
TEST_F(ModelScriptTest, AnimationRecordsAddedAndRemovedKeepNothing)
{
    // OWNER, SET and the two functions are globals because the timed runs below are separate
    // chunks that use them. The warm-up does as many cycles as the largest timed run, so table
    // growth is not counted as a leak. cyclesInACall queues the work with a delay of 0 and needs
    // the frames of test.run to carry it out.
    ASSERT_EQ(run(R"(
        OWNER = QXMovable:createObj()
        OWNER:setAnimSet("m/arm.txt")
        for i = 1, 50 do
            if OWNER:getAnimSet() then break end
            test.run(16)
        end
        SET = assert(OWNER:getAnimSet(), "the set arrives")
        function cycles(n)
            for i = 1, n do
                SET:addAnim("g", "h", false, 1, 0, 1)
                SET:removeAnim("g")
            end
            collectgarbage("collect")
            collectgarbage("collect")
        end
        -- The same inside a call from the engine (a timer), as a game's
        -- listeners make it.
        function cyclesInACall(n)
            QXScheduler:instance():delayCall(QXFunction(function() cycles(n) end), 0)
            test.run(1, 2)
        end
        -- Tables reach their working size first (a weak table grows with the
        -- values waiting for a collection, whatever the cycles).
        cycles(16000)
    )"),
              "");
    // Runs n cycles inside an engine call, returns the seconds taken and stores the heap growth in
    // grown. The script collects garbage twice before it returns, so values merely waiting for the
    // collector do not count.
    auto timed = [this](int n, size_t& grown) {
        const size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(("cyclesInACall(" + std::to_string(n) + ")").c_str()), "");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const size_t after = heapInUse();
        // The sizes are unsigned, so a heap that shrank counts as 0 instead of wrapping to a huge
        // number.
        grown = after > before ? after - before : 0;
        return seconds;
    };
    const int n = 4000;
    size_t grownN = 0, grown4N = 0;
    // The two runs differ only in their number of cycles: 4000, then 16000.
    const double timeN = timed(n, grownN);
    const double time4N = timed(4 * n, grown4N);
    // Before, each cycle kept the record (about 0.4 KB: 6 MB here) and a
    // tracked address that every later push scanned.
    EXPECT_LT(grown4N, size_t{1024} * 1024)
        << "heap grew by " << grown4N << " over " << 4 * n << " cycles (by " << grownN << " over " << n << ")";
    // Constant cost per cycle makes the second run about 4 times as long, while a cost growing
    // with the cycles already done would make it about 16 times. The limit of 10 lies between them
    // and tolerates an uneven machine.
    EXPECT_LT(time4N, timeN * 10.0) << n << " cycles took " << timeN << " s, " << 4 * n << " took " << time4N << " s";
    // The movable was made for the whole test and kept in a global, so the script has to delete it
    // at the end.
    EXPECT_EQ(run("OWNER:delete()"), "");
}
