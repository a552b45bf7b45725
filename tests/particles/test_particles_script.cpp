// The particle classes' script API, run as Lua chunks of plain asserts: the
// keyframe, affector, emitter and system members, and who owns what a
// script makes.
#include <gtest/gtest.h>

#include <fstream>
#include <lua.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/core/CoreBindings.h"
#include "bindings/particles/ParticlesBindings.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "core/QXXMLTree.h"
#include "particles/QXController.h"
#include "particles/QXParticleSystem.h"
#include "tests/support/LuaChunk.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

namespace {

// Shared by the delete observer and the Lua helper, neither of which has a fixture pointer to go
// through. It is not reset between tests, so a test takes a reading first and compares the
// difference.
int sRecordsDeleted = 0;

// Gives each test a fresh Lua state with the core and particle classes bound and a global table,
// test, of helpers that look at object lifetimes. Globals last from one run() to the next within a
// test: a chunk leaves a system in a global, C++ fetches its pointer from there and steps or saves
// it, and a later chunk deletes it.
class ParticlesScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        // The math values' fields (a colour's r, a vector's x) are the core's.
        registerCoreBindings(testModules());
        registerParticlesBindings(testModules());
        // Takes the module registry filled by the two calls above, so a binding registered after
        // this line would not reach this state.
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        // The table stays on the stack while it is filled. Each pushed function sits above it,
        // which is why the fields are set at index -2; lua_setglobal then pops the table and
        // leaves the stack as it was.
        lua_newtable(L);
        lua_pushcfunction(L, &ParticlesScriptTest::luaLive);
        lua_setfield(L, -2, "live");
        lua_pushcfunction(L, &ParticlesScriptTest::luaCleared);
        lua_setfield(L, -2, "cleared");
        lua_pushcfunction(L, &ParticlesScriptTest::luaRecordsDeleted);
        lua_setfield(L, -2, "recordsDeleted");
        lua_setglobal(L, "test");
        // The observer list is static and outlives the fixture, so the id is kept for TearDown. An
        // observer left behind would count each later deletion twice, and the exact count of 50
        // below would fail.
        mObserver = QXController::deleteObservers().add([](QXController*) { ++sRecordsDeleted; });
    }
    void TearDown() override
    {
        // Removed before the state closes: lua_close runs the finalizers of what is still held,
        // and those deletions should not be counted.
        QXController::deleteObservers().remove(mObserver);
        // The host lets go of the state while it is still open; lua_close has to come last.
        ScriptHost::detach(L);
        lua_close(L);
    }

    // An empty string means the chunk ran to its end. Anything else is the error text, so
    // comparing with "" makes gtest print the failed Lua assert.
    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // The global's particle system, written as a particle file.
    std::string saved(const char* global)
    {
        lua_getglobal(L, global);
        auto* system = static_cast<QXParticleSystem*>(tolua_tousertype(L, -1, nullptr));
        // Popped before the null check so that both ways out leave the stack balanced. The pointer
        // stays good after the pop because the global still refers to the value.
        lua_pop(L, 1);
        if (!system)
            return "";
        QXXMLTree doc;
        // saveXML writes into a node it is handed, so the document needs its root element first.
        doc.init("particle");
        system->saveXML(&doc);
        return doc.saveText();
    }

    // test.live(typeName): live instances of the class.
    static int luaLive(lua_State* L)
    {
        QXObject::Type* type = QXObject::TYPE(luaL_checkstring(L, 1));
        // An unknown class name gives -1, which tells it apart from a known class with no live
        // instance, 0.
        lua_pushnumber(L, type ? type->liveCount : -1);
        return 1;
    }
    // test.cleared(value): the value's pointer was cleared when its object went.
    static int luaCleared(lua_State* L)
    {
        // A bound value is a userdata block that holds the object's pointer. The block itself is
        // read here, not the object, since the object may already be gone.
        auto* box = static_cast<void**>(lua_touserdata(L, 1));
        // For nil or a table lua_touserdata returns null, so the answer is false: only a real
        // value whose pointer was cleared gives true.
        lua_pushboolean(L, box && *box == nullptr);
        return 1;
    }
    static int luaRecordsDeleted(lua_State* L)
    {
        lua_pushnumber(L, sRecordsDeleted);
        return 1;
    }

    // Built before SetUp and destroyed after TearDown, so a scheduler exists for the whole life of
    // the Lua state, including the finalizers run by lua_close.
    QXScheduler scheduler;
    lua_State* L = nullptr;
    int mObserver = 0;
};

// Reads the whole file as text. One that can't be opened gives an empty string, not an error.
std::string readData(const std::string& name)
{
    std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/data/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ParticlesScriptTest, KeyframeAccessors)
{
    // Integer fields cut towards zero (2.7 gives 2, -1.5 gives -1) and clamp at the top of the
    // range (1e20 gives 2147483647). Assigning nil turns a boolean off but is an error for a
    // number. The extra parentheses around createController keep only its first result, so nothing
    // further can land in addController's optional index. getControllerAt is called with a dot on
    // the kind's own class, passing the affector by hand, so that the record comes back typed with
    // that kind's fields.
    EXPECT_EQ(run(R"(
        local anim = QXFrameAnimAffector:createObj()
        assert(anim:addController((QXParticleSystem:createController("frame_anim"))))
        local k = QXFrameAnimAffector.getControllerAt(anim, 0)
        assert(tolua.type(k) == "QXFrameAnim")
        k.total_frame = 2.7
        assert(k.total_frame == 2)
        k.total_frame = -1.5
        assert(k.total_frame == -1)
        k.total_frame = 1e20
        assert(k.total_frame == 2147483647, "integers saturate")
        k.playonce = true
        k.playonce = nil
        assert(k.playonce == false)
        local ok, err = pcall(function() k.time = nil end)
        assert(not ok and string.find(err, "invalid type in variable assignment"), err)
        local rf = QXRotatorFaderAffector:createObj()
        local sf = QXScalerFaderAffector:createObj()
        rf:addController((QXParticleSystem:createController("rotator_fader")))
        sf:addController((QXParticleSystem:createController("scaler_fader")))
        local r = QXRotatorFaderAffector.getControllerAt(rf, 0)
        local s = QXScalerFaderAffector.getControllerAt(sf, 0)
        for _, name in ipairs({"rate_x_min", "rate_y_min", "rate_z_min", "rate_x_max", "rate_y_max", "rate_z_max"}) do
            assert(r[name] == 90, name)
            assert(s[name] == 0.5, name)
        end
        rf:delete()
        sf:delete()
        anim:delete()
    )"),
              "");
}

TEST_F(ParticlesScriptTest, AffectorKeyListAndClasses)
{
    // Indices are cut towards zero as well: 2.9 reads slot 2, -0.5 reads slot 0, and 3 is past the
    // end of three keys and gives nil. Adding a listed key again succeeds without growing the
    // list. Inserting first at 0 makes four entries, so plain lands at index 4, the slot used from
    // there on. The variable c refers to the keyframe's own colour, so after the assignment it
    // reads the new blue, 1.
    EXPECT_EQ(run(R"(
        local a = QXColourAffector:createObj()
        local keys = {}
        for i = 1, 3 do
            keys[i] = QXParticleSystem:createController("colour")
            keys[i].time = (i - 1) / 2
            assert(a:addController(keys[i]))
        end
        assert(a:getControllerAt(2.9) == keys[3])
        assert(a:getControllerAt(-0.5) == keys[1])
        assert(a:getControllerAt(3) == nil)
        assert(a:addController(keys[1]) and a:getControllerCount() == 3, "listed once")
        local first = QXParticleSystem:createController("colour")
        assert(a:addController(first, 0))
        assert(a:getControllerIndex(first) == 0)
        assert(a:getControllerIndex(nil) == -1)

        -- One record, one Lua value: fetched through the kind's class it
        -- answers the kind's fields and keeps that class afterwards.
        local plain = QXParticleSystem:createController("colour")
        assert(tolua.type(plain) == "QXController")
        a:addController(plain)
        local typed = QXColourAffector.getControllerAt(a, 4)
        assert(rawequal(typed, plain))
        assert(typed.color_min ~= nil)
        -- color_min is the keyframe's own value: a field set through it
        -- changes the keyframe; assigning a colour copies its four values.
        local c = typed.color_min
        c.r = 0.25
        assert(typed.color_min.r == 0.25)
        typed.color_min = QXColor(0.5, 0.75, 1, 0)
        assert(typed.color_min.g == 0.75 and typed.color_min.a == 0)
        assert(c.b == 1, "the value read before sees the copy")
        assert(tolua.type(QXParticleAffector.getControllerAt(a, 4)) == "QXColour")

        local t = QXTransformAffector:createObj()
        assert(t.interpolation == true and t.particle_life == false and t.only_first == false)
        for _, cls in ipairs({QXDeflectorPlaneAffector, QXVortexAffector, QXSuctionForceAffector}) do
            local x = cls:createObj()
            assert(x.interpolation == false and x.particle_life == false)
            x:delete()
        end
        local bare = QXParticleAffector:createObj()
        assert(bare.interpolation and bare.particle_life and not bare.only_first)
        assert(QXParticleSystem:getAffectorType(bare) == "")
        bare:delete()
        t:delete()
        a:delete()
    )"),
              "");
}

TEST_F(ParticlesScriptTest, EmitterAccessors)
{
    // particle_width_min is an integer field and drops the fraction, while angle_max is kept in
    // single precision: 12.9 reads back within 1e-5 but not equal to Lua's double. An unknown
    // emitter name is no error; it gives nil and then the name asked for, and the type of nil is
    // an empty string.
    EXPECT_EQ(run(R"(
        local e = QXParticleSystem:createEmitter("box")
        e.particle_width_min = 12.9
        assert(e.particle_width_min == 12)
        e.angle_max = 12.9
        assert(math.abs(e.angle_max - 12.9) < 1e-5 and e.angle_max ~= 12.9)
        local d = e.direction
        d.x = 7
        assert(e.direction.x == 7, "the direction read is the emitter's own")
        local ok, err = pcall(function() e.direction = nil end)
        assert(not ok and string.find(err, "invalid type in variable assignment"), err)
        assert(e:getType() == QXBoxEmitter.sType)
        local box = QXBoxEmitter:createObj()
        assert(box.width == 100)
        box:delete()
        local c = QXCamberEmitter:createObj()
        assert(c.camber_max == 180 and c.inner_width == 0.5)
        local none, name = QXParticleSystem:createEmitter("cone")
        assert(none == nil and name == "cone")
        assert(QXParticleSystem:getEmitterType(nil) == "")
        c:delete()
        e:delete()
    )"),
              "");
}

TEST_F(ParticlesScriptTest, SystemMembers)
{
    // The vortex is added twice but listed once. The drag force then goes in at 0, ahead of it, so
    // index 0.9, cut to 0, finds b, while -1 and 2 fall outside the two entries and give nil. A
    // system answers -1 for an affector it does not hold, and initTotalParticles(40) shows up as
    // the quota.
    EXPECT_EQ(run(R"(
        local s = QXParticleSystemRender:new()
        local a = QXParticleSystem:createAffector("vortex")
        local b = QXParticleSystem:createAffector("drag_force")
        assert(s:addAffector(a) and s:addAffector(a) and s:getAffectorCount() == 1)
        assert(s:addAffector(b, 0))
        assert(s:getAffector(-1) == nil and s:getAffector(2) == nil)
        assert(s:getAffector(0.9) == b)
        local other = QXParticleSystemRender:new()
        assert(other:getAffectorIndex(a) == -1)
        s:initTotalParticles(40)
        assert(s.quota == 40)
        s.texture_name = "x.png"
        assert(s.texture_name == "x.png")
        assert(s:setResUrl("fx/a.particle") == "fx/a.particle" and s:getResUrl() == "fx/a.particle")
        other:delete()
        s:delete()
    )"),
              "");
}

// Who owns what a script makes: an owner takes it from the collector, takes
// what another owner holds from that owner, and checks its insert index.
TEST_F(ParticlesScriptTest, OwnershipMovesOnceAndIsChecked)
{
    // Earlier tests may already have added to the counter, so only the growth from here is
    // checked.
    const int deletedBefore = sRecordsDeleted;
    // No variable keeps the keyframes, and the explicit full collections run their finalizers
    // before the chunk returns. The count is therefore settled when it is read: 50 made, 50
    // deleted, none of them twice.
    EXPECT_EQ(run(R"(
        for i = 1, 50 do QXParticleSystem:createController("transform") end

        collectgarbage("collect")
        collectgarbage("collect")
    )"),
              "");
    // Keyframes no affector lists are collected.
    EXPECT_EQ(sRecordsDeleted - deletedBefore, 50);

    // An index outside the list is refused, not clamped: 5 and -2 fail on the empty a1, and 7
    // fails on s1. After that refusal a2 still belongs to no system, so the chunk deletes it
    // itself, while a1 is left to s2. The box emitters are counted before e is made, so getting
    // the same number back later shows that replacing e with the ring deleted it.
    EXPECT_EQ(run(R"(
        local s1 = QXParticleSystemRender:new()
        local s2 = QXParticleSystemRender:new()
        local a1 = QXParticleSystem:createAffector("colour")
        local a2 = QXParticleSystem:createAffector("colour")
        local k = QXParticleSystem:createController("colour")
        assert(a1:addController(k))
        assert(a2:addController(k), "a keyframe moves to its new affector")
        assert(a2:getControllerCount() == 1 and a1:getControllerCount() == 0)
        local loose = QXParticleSystem:createController("colour")
        assert(not a1:addController(loose, 5) and not a1:addController(loose, -2))
        assert(s1:addAffector(a1))
        assert(s2:addAffector(a1), "an affector moves to its new system")
        assert(s1:getAffectorCount() == 0 and s2:getAffectorIndex(a1) == 0)
        assert(not s1:addAffector(a2, 7))

        local boxes = test.live("QXBoxEmitter")
        local e = QXParticleSystem:createEmitter("box")
        s1.emitter = e
        assert(s1.emitter == e)
        s2.emitter = e
        assert(s1.emitter == nil and s2.emitter == e, "an emitter moves to its new system")
        s2.emitter = QXParticleSystem:createEmitter("ring")
        assert(test.live("QXBoxEmitter") == boxes, "the replaced emitter is deleted")
        assert(test.cleared(e))

        -- A removed keyframe is deleted and its value cleared.
        a2:removeController(k)
        assert(test.cleared(k))
        local ok2 = pcall(function() return k.time end)
        assert(not ok2)
        collectgarbage("collect")
        s1:delete()
        s2:delete()
        a2:delete()
        collectgarbage("collect")
    )"),
              "");
}

// An emitter or affector deleted while a system holds it leaves the system,
// which steps on without it. Inside a callback its memory waits for the
// flush, but it leaves the system at once all the same.
TEST_F(ParticlesScriptTest, DeletedEmittersAndAffectorsLeaveTheirSystem)
{
    for (bool inCallback : {false, true}) {
        SCOPED_TRACE(inCallback ? "inside a callback" : "at top level");
        {
            // Optional so that the scope is opened in one pass only, yet in both passes it is gone
            // at the end of this block, before the flush below.
            std::optional<QXLifetime::CallScope> scope;
            if (inCallback)
                scope.emplace();
            // The system is a global because the C++ below fetches it by name. One affector is
            // deleted after being added directly and one after being made by
            // addTransformController, with kept added last: it must close up to index 0 once both
            // have left.
            ASSERT_EQ(run(R"(
        sys = QXParticleSystemRender:new()
        sys.quota = 5
        local e = QXParticleSystem:createEmitter("point")
        sys.emitter = e
        e:delete()
        assert(sys.emitter == nil)
        local a = QXParticleSystem:createAffector("linear_force")
        assert(sys:addAffector(a))
        assert(sys:addTransformController((QXParticleSystem:createController("transform"))))
        local t = sys:getTransformAffector()
        local kept = QXParticleSystem:createAffector("colour")
        assert(sys:addAffector(kept))
        a:delete()
        t:delete()
        assert(sys:getAffectorCount() == 1 and sys:getAffector(0) == kept)
        assert(sys:getTransformAffector() == nil)
        local fresh = QXParticleSystem:createEmitter("point")
        fresh.emission_force = true
        sys.emitter = fresh
    )"),
                      "");
        }
        // Anything whose memory was waiting is freed here, before the step. If the system still
        // held a deleted emitter or affector, the step below would run into it.
        QXLifetime::flush();
        lua_getglobal(L, "sys");
        auto* system = static_cast<QXParticleSystem*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_NE(system, nullptr);
        system->initTotalParticles();
        // One step's worth of time is put in by hand, so the update does not depend on a clock.
        system->mStepTime = QXParticleSystem::kStepTime;
        system->updateParticles(false);
        // The quota set in the chunk is 5, and with emission_force on the new emitter a single
        // step is expected to fill it.
        EXPECT_EQ(system->getLiveCount(), 5);
        // Each pass deletes its own system; the next pass assigns a new one to the same global.
        EXPECT_EQ(run("sys:delete()"), "");
    }
}

// A listener of the end that deletes the system ends the step there.
TEST_F(ParticlesScriptTest, ASystemDeletedByItsEndListenerStopsStepping)
{
    ASSERT_EQ(run(R"(
        sys = QXParticleSystemRender:new()
        sys.durationTime = 0.01
        ended = 0
        sys:addEventListener(QXObjEvent.OBJ_PLAYOUT, QXFunction(function()
            ended = ended + 1
            sys:delete()
        end))
    )"),
              "");
    lua_getglobal(L, "sys");
    auto* system = static_cast<QXParticleSystem*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(system, nullptr);
    // The raw pointer must not be used once the update has returned, because the listener deletes
    // the system during that call. The weak reference can still be asked.
    QXWeakRef<QXParticleSystem> alive(system);
    // Already far past the duration of 0.01 set in the chunk, so the end is reached in the very
    // next step.
    system->mElapsed = 1.0f;
    system->mStepTime = QXParticleSystem::kStepTime;
    system->updateParticles(false);
    EXPECT_FALSE(alive);
    lua_getglobal(L, "ended");
    // Exactly one call: a system that went on stepping after its deletion could report its end
    // again.
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_pop(L, 1);
}

// Each affector kind reads its records as its own layout: a record of
// another layout is refused (false), and nil where a node is written into
// is the argument error.
TEST_F(ParticlesScriptTest, RecordsOfAnotherKindAndANilNodeAreRefused)
{
    // The third column is the expected answer. The scaler fader takes a scaler record and the
    // rotator takes a rotator fader's, as these pairs share a layout. The list must also stay
    // empty after a refusal, so both the answer and the count are checked. In the last part the
    // node is argument #2 because the colon call passes the system as #1, and the final true makes
    // string.find compare plain text, not a pattern.
    EXPECT_EQ(run(R"(
        local cases = {
            {"vortex", "drag_force", false},
            {"colour", "vortex", false},
            {"deflector_plane", "frame_anim", false},
            {"scaler_fader", "scaler", true},
            {"rotator", "rotator_fader", true},
            {"transform", "deflector_plane", false},
        }
        for _, c in ipairs(cases) do
            local affector = QXParticleSystem:createAffector(c[1])
            local record = QXParticleSystem:createController(c[2])
            assert(affector:addController(record) == c[3], c[1] .. " " .. c[2])
            assert(affector:getControllerCount() == (c[3] and 1 or 0), c[1] .. " " .. c[2])
            affector:delete()
        end

        local s = QXParticleSystemRender()
        assert(not s:addTransformController((QXParticleSystem:createController("deflector_plane"))))
        assert(s:getTransformAffector() == nil, "a refused record makes no transform affector")
        assert(s:addTransformController((QXParticleSystem:createController("transform"))))
        assert(not s:addTransformController((QXParticleSystem:createController("colour"))))
        assert(s:getTransformAffector():getControllerCount() == 1)

        local ok, err = pcall(function() s:saveXML(nil) end)
        assert(not ok and string.find(err, "argument #2 is 'nil'; 'QXXML' expected", 1, true), err)
        collectgarbage("collect")
    )"),
              "");
}

TEST_F(ParticlesScriptTest, SystemBuiltInScriptSavesTheExpectedFile)
{
    // createController returns a value typed as the base class, so the fader and frame keys are
    // fetched again through their own affector class before their kind's fields are set. In the
    // loop the key just added is at count - 1: 0 in the first round, 1 in the second. The
    // transform key needs no such fetch, since only time is set on it.
    ASSERT_EQ(run(R"(
        built = QXParticleSystemRender:new()
        built:setResUrl("fx/spark.particle")
        built:setTexName("spark.png")
        built.quota = 8
        built.time_to_live_min = 0.5
        built.time_to_live_max = 1.5
        built.durationTime = 2
        built.mBlendAdditive = true
        local e = QXRingEmitter:createObj()
        e.emission_rate = 6
        e.inner_width = 0.75
        e.along_tangent = true
        built.emitter = e
        local fader = QXColourFaderAffector:createObj()
        for _, t in ipairs({0, 1}) do
            fader:addController((QXParticleSystem:createController("colour_fader")))
            local k = QXColourFaderAffector.getControllerAt(fader, fader:getControllerCount() - 1)
            k.time = t
            k.alpha_min = -1
            k.alpha_max = -0.5
        end
        built:addAffector(fader)
        local anim = QXFrameAnimAffector:createObj()
        anim:addController((QXParticleSystem:createController("frame_anim")))
        local f = QXFrameAnimAffector.getControllerAt(anim, 0)
        f.total_width = 4
        f.total_height = 2
        f.total_frame = 8
        f.velocity_min = 12
        f.velocity_max = 12.333
        anim.only_first = true
        built:addAffector(anim)
        local key = QXParticleSystem:createController("transform")
        key.time = 0.5
        built:addTransformController(key)
        assert(built:getTransformAffector():getControllerAt(0) == key)
    )"),
              "");
    // Compared as whole text, so the order of elements and attributes, the spacing and the way
    // numbers such as 12.333 are printed all count. A deliberate change to the writer needs the
    // expected file changed with it.
    EXPECT_EQ(saved("built"), readData("script_built.expected.particle"));
    EXPECT_EQ(run("built:delete() built = nil"), "");
}

TEST_F(ParticlesScriptTest, EntitySystemsAreMadeByNewAndTheCallForm)
{
    // What new and createObj return is deleted by hand; the call form and new_local hand their
    // object to the collector, so t and u are not. The entity file is taken relative to the folder
    // of the system's own path: with fx/a.particlex set first, crate.mesh becomes fx/crate.mesh.
    // The quota clamps like other integers, 1e12 becoming 2147483647.
    EXPECT_EQ(run(R"(
        local s = QXParticleSystemEntity:new()
        assert(s:getType() == QXParticleSystemEntity.sType)
        assert(s:getType() ~= QXParticleSystemRender.sType)
        local t = QXParticleSystemEntity()
        local u = QXParticleSystemEntity:new_local()
        assert(t:getType() == QXParticleSystemEntity.sType and u:getType() == QXParticleSystemEntity.sType)
        s:setResUrl("fx/a.particlex")
        s:setEntityFile("crate.mesh")
        assert(s.entity_file == "fx/crate.mesh")
        s.quota = 1e12
        assert(s.quota == 2147483647)
        local made = QXParticleSystemEntity:createObj()
        assert(made:getType() == QXParticleSystemEntity.sType)
        made:delete()
        s:delete()
    )"),
              "");
}
