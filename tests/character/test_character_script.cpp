// The character classes' script API, run as Lua chunks of plain asserts on
// the fixture models, which the engine loads through its asset queue.
// test.run(ms, steps) advances the frame loop and ends each frame as the
// stage does (disposed objects deleted); test.cleared(value) tells whether
// the value's object is gone.
#include "tests/character/CharacterTestSupport.h"

#include <lua.hpp>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/model/ModelBindings.h"
#include "character/QXAvatar.h"
#include "character/QXDefaultEntity.h"
#include "tests/support/LuaChunk.h"
#include "tolua++.h"

using namespace character_test;

namespace {

// The C function behind test.run gets the engine through this pointer's address, given as a
// template argument, so the pointer needs static storage. SetUp aims it at the current fixture's
// engine and TearDown clears it again.
CharacterEngine* sEngine = nullptr;

// Each test gets its own engine and its own Lua state with the bindings registered. A test passes
// one chunk to run and compares the returned text with the empty string, so the text of a failed
// assert shows up in the test's output.
class CharacterScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sEngine = &engine;
        // The entries are relative to the text's own folder: anim.txt is loaded as a/anim.txt and
        // body.mesh as a/body.mesh, which are the addresses served below.
        engine.serve("a/b.txt", "[default]\r\nanimset=anim.txt\r\nbody=body.mesh\r\n");
        engine.serve("a/body.mesh", modelfix::writeMesh(modelfix::armMesh()));
        engine.serve("a/anim.txt", modelfix::armAnimationSet());
        engine.serve("a/bodyhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerModelBindings(testModules());
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
        // Each lua_setfield pops the function pushed before it and lua_setglobal pops the table,
        // so the stack ends as it began.
        lua_newtable(L);
        lua_pushcfunction(L, (&luaRunEndedFrames<CharacterEngine, &sEngine>));
        lua_setfield(L, -2, "run");
        lua_pushcfunction(L, &CharacterScriptTest::luaCleared);
        lua_setfield(L, -2, "cleared");
        lua_setglobal(L, "test");
    }
    // The script host is detached while the state is still open. lua_close then runs the
    // finalisers of objects the script still owns, and the engine is still alive for them because
    // it is a member, destroyed only after TearDown.
    void TearDown() override
    {
        ScriptHost::detach(L);
        lua_close(L);
        sEngine = nullptr;
        // These two are statics that the chunks write. Without the reset a later test would start
        // with pack loading on or with a leftover default mesh, also when an assert ended the
        // chunk before it could restore them.
        QXAvatar::sLoadUsePack = false;
        QXDefaultEntity::DEFAULT_MESH_URL.clear();
    }

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    // A bound object's userdata is a box holding the object's pointer, and the box is emptied when
    // the object goes. Only the box is read, never the object, so this can be asked about a
    // deleted one. A value that is no userdata, such as nil, gives false and not true.
    static int luaCleared(lua_State* L)
    {
        auto* box = static_cast<void**>(lua_touserdata(L, 1));
        lua_pushboolean(L, box && *box == nullptr);
        return 1;
    }

    CharacterEngine engine;
    lua_State* L = nullptr;
};

}  // namespace

// Loads an avatar set from its text, then writes it back and compares the bytes.
TEST_F(CharacterScriptTest, AnAvatarSetFromItsTextAndItsWrittenForm)
{
    // The text, the animation set and the body arrive over several frames, so the loop polls for
    // up to 100 of them. The written form holds resolved addresses: animset=anim.txt comes back as
    // animset=a/anim.txt. Writing leaves the position behind the text, hence the move to 0 before
    // reading. Writing to nil has to pass without an error.
    EXPECT_EQ(run(R"(
        local set = QXAvatarSet:new()
        assert(set:setAvatarTxt("a/b.txt") == "a/b.txt")
        for i = 1, 100 do
            if set:isInited() and set:getAnimSet() and set:getBodyResUrl() ~= "" then break end
            test.run(16)
        end
        assert(set:isInited(), "the text is applied")
        assert(set:getResUrl() == "a/b.txt")
        assert(set:getBodyResUrl() == "a/body.mesh")
        assert(set:getEntity(QXAvatar.PART_BODY):getMeshUrl() == "a/body.mesh")
        assert(set:getEntity(QXAvatar.PART_HAIR) == nil)
        local bytes = QXByteArray:new_local()
        set:writeByteArray(bytes)
        bytes:setPosition(0)
        local text = bytes:readUTFBytes(bytes:getLength())
        assert(text == "[default]\r\nanimset=a/anim.txt\r\nbody=a/body.mesh\r\n", text)
        set:writeByteArray(nil)
        set:dispose()
        set:delete()
    )"),
              "");
}

TEST_F(CharacterScriptTest, PartsNamesPacksAndGivenBackParts)
{
    // An unknown part name gives -1 together with the name, and case counts. The id 4.9 is cut to
    // 4, the body's id. An emptied part is deleted only at the end of a frame, so test.run comes
    // before test.cleared. With sLoadUsePack on, setBodyResUrl returns the address at once while
    // the part itself is still nil.
    EXPECT_EQ(run(R"(
        local id, name = QXAvatar:getPartID("Body")
        assert(id == -1 and name == "Body")
        assert(QXAvatar:getPartID("weapon") == QXAvatar.PART_WEAPON)
        local a = QXAvatar:new_local()
        local body, url = a:setEntity(QXAvatar.PART_BODY, "a/body.mesh", false)
        assert(body and url == "a/body.mesh")
        assert(a:getEntity(4.9) == body, "the id truncates")
        assert(a:setEntity(QXAvatar.PART_BODY) == nil, "only a part id empties the part")
        assert(a:getEntity(QXAvatar.PART_BODY) == nil)
        test.run(16)
        assert(test.cleared(body), "the given-back part is gone, not read")

        QXAvatar.sLoadUsePack = true
        local set = QXAvatarSet:new_local()
        assert(set:setBodyResUrl("a/body.mesh") == "a/body.mesh")
        assert(set:getEntity(QXAvatar.PART_BODY) == nil, "the part waits for its pack")
        assert(set:setEntity(QXAvatar.PART_BODY, "", true) == nil)
        QXAvatar.sLoadUsePack = false

        assert(a:getEffectSystem("fx/none.effect") == nil)
        assert(a:getEffectSystem("fx/none.effect", 99) == nil)
        local none, again = a:setEffectSystem("")
        assert(none == nil and again == "")
        a:setBeAttack(true)
        a:setPlaySound(false)
    )"),
              "");
}

TEST_F(CharacterScriptTest, EntityLooksTakeTheirDefaultsAndRefuseZeroSteps)
{
    // Three numbers are no transform, so "1,2,3" clears the one set before. The patch and ghost
    // calls with a step of 0 or -1, or a count of -1, are followed by frames to show that nothing
    // fails later in a tick. The count 2147483648 * 4 is 2^33, beyond a 32-bit int, and must still
    // be accepted. Assigning the number 12 to the mesh address stores the string "12".
    EXPECT_EQ(run(R"(
        local e = QXEntity()
        assert(e:setUVtransform("0.5,0,0,0") == "0.5,0,0,0")
        assert(e:getUVtransform() == "0.5,0,0,0")
        e:setUVtransform("1,2,3")
        assert(e:getUVtransform() == "")
        e:setShowFlow(true)
        e:setShowPatch(QXEntity.SHOW_PATCH_IN, 3, 0, 0)
        e:setShowPatch(1, 3, 0, -1)
        e:setShowGhost(true, -1)
        e:setShowGhost(true, 3, 0)
        test.run(16, 5)
        e:setShowPatch(1, 0.1, 0, 0.05)
        e:setShowGhost(true, 2147483648 * 4, 0.05)
        test.run(50, 5)
        e:pauseAnim()
        e:resumeAnim()
        e:setLampLight(nil)
        e:setLampLight(QXColor:new_local())
        e:setLampLight(nil)
        e:reset()
        assert(QXDefaultEntity.DEFAULT_MESH_URL == "")
        QXDefaultEntity.DEFAULT_MESH_URL = "m/arm.mesh"
        assert(QXDefaultEntity.DEFAULT_MESH_URL == "m/arm.mesh")
        QXDefaultEntity.DEFAULT_MESH_URL = 12
        assert(QXDefaultEntity.DEFAULT_MESH_URL == "12")
    )"),
              "");
}

TEST_F(CharacterScriptTest, RolesMoveAndAreKnockedBackAtFixedSteps)
{
    // At speed 200 the first second reaches x = 200; the next would reach 400 but stops at the
    // target, 300. The knock-back lasts 1 second: at 0.5 it is halfway, y = 50, and at 1.1 it has
    // ended exactly on y = 100, at height 0. stopMove returns the idle name at once but switches
    // after 500 ms: "run" still plays after 4 frames of 100 ms, and "idle" after 6.
    EXPECT_EQ(run(R"(
        local r = QXRole()
        assert(r:getMoveSpeed() == 200)
        r:startMove(300, 0)
        assert(r:needMove() and not r:needStopMove() and r:getAnimName() == "run")
        assert(r:needAnimRotate())
        assert(r:updateMove(1))
        assert(r:getPositionX() == 200 and r:getPositionY() == 0)
        r:updateMove(1)
        assert(r:getPositionX() == 300 and not r:needMove() and r:needStopMove())
        r:stopRotate()
        assert(r:getRotationZ() == 90)

        r:startHitBack(300, 100, 1, 40, 0.25, 0.25)
        assert(r:isHitBack())
        r:updateMove(0.5)
        assert(math.abs(r:getPositionY() - 50) < 1e-4 and r:getFlyHeight() == 40)
        r:updateMove(0.6)
        assert(not r:isHitBack() and r:getPositionY() == 100 and r:getFlyHeight() == 0)
        r:startHitBack(0, 0, 0, 10, 0, 0)
        assert(not r:isHitBack(), "a knock-back of no time is refused")

        local name = r:stopMove("idle", 500)
        assert(name == "idle" and r:getAnimName() == "run")
        test.run(100, 4)
        assert(r:getAnimName() == "run")
        test.run(100, 2)
        assert(r:getAnimName() == "idle")
    )"),
              "");
}

TEST_F(CharacterScriptTest, TheMainRoleCarriesItsSets)
{
    // The body set exists from the start, while the wing exists only as long as it has an address:
    // setting one creates it and an empty one removes it.
    EXPECT_EQ(run(R"(
        local m = QXMainRole()
        local body = m:getBody()
        assert(body and body:getType() == QXAvatarSet.sType)
        assert(m:getHorse() == nil and m:getWing() == nil)
        assert(m:setWingUrl("a/body.mesh") == "a/body.mesh")
        assert(m:getWing() ~= nil)
        m:setWingUrl("")
        assert(m:getWing() == nil)
        assert(QXMainRole.sAttackIdleMount == "46021")
    )"),
              "");
}

// What a script may free or replace of a character from inside the
// listeners its own loads call (the avatar text applied, the mesh or the
// animation set arrived): the load ends without it, and
// frames go on. The files load in the first round and are cached in the
// second, where the listeners run inside the call that asked for them.
TEST_F(CharacterScriptTest, FreesFromInsideACharactersLoadListeners)
{
    // Seven ways to free or replace, under two events and in two rounds, give 28 avatar cases; the
    // first four also run on a plain entity, which has no parts or avatar text, for 8 more. Only
    // the first event acts: setAvatarTxt or setMesh inside the listener can raise the same event
    // again, and would otherwise recurse. Since the listener may have deleted the object,
    // tolua.isnull is asked before each later use.
    EXPECT_EQ(run(R"(
        -- A listener's error is printed, not raised: collected here instead.
        local problems = {}
        local function guarded(case, f, ...)
            local ok, message = pcall(f, ...)
            if not ok then problems[#problems + 1] = case .. ": " .. tostring(message) end
        end
        local frees = {
            function(c) c:delete() end,
            function(c) c:reset() end,
            function(c) c:setMesh("a/body.mesh") end,
            function(c) c:setAnimSet("a/anim.txt") end,
            function(c) c:removeEntity(QXAvatar.PART_BODY) end,
            function(c) c:setEntity(QXAvatar.PART_BODY, "a/body.mesh", false) end,
            function(c) c:setAvatarTxt("a/b.txt") end,
        }
        local events = {
            {QXObjEvent.OBJ_INITED, "inited"},
            {QXObjEvent.ENT_LOAD_ANIMSET, "animation set"},
        }
        for round = 1, 2 do
            for _, event in ipairs(events) do
                for i, free in ipairs(frees) do
                    local case = "round " .. round .. ", " .. event[2] .. ", case " .. i
                    local set = QXAvatarSet:new()
                    local heard = 0
                    set:addEventListener(event[1], QXFunction(function()
                        heard = heard + 1
                        if heard == 1 then guarded(case, free, set) end
                    end))
                    set:setAvatarTxt("a/b.txt")
                    test.run(16, 10)
                    if not tolua.isnull(set) then set:delete() end
                    test.run(16)
                end
            end
            -- An entity whose mesh arrives.
            for i, free in ipairs({frees[1], frees[2], frees[3], frees[4]}) do
                local case = "round " .. round .. ", entity case " .. i
                local e = QXEntity:new()
                local heard = 0
                e:addEventListener(QXObjEvent.ENT_LOAD_MESH, QXFunction(function()
                    heard = heard + 1
                    if heard == 1 then guarded(case, free, e) end
                end))
                e:setMesh("a/body.mesh", false)
                -- A cached mesh arrives at once: its listener ran already.
                if not tolua.isnull(e) then e:setAnimSet("a/anim.txt") end
                test.run(16, 10)
                if not tolua.isnull(e) then e:delete() end
                test.run(16)
            end
        end
        assert(#problems == 0, table.concat(problems, "\n"))
    )"),
              "");
}
