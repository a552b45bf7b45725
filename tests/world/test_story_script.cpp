// The cut-scene script API, run as real scripts: a story built in script
// plays, moves the camera and reports its end; the list additions take the
// script's values over; a missing node or story is the wrapper's argument
// error; values of deleted records read as invalid.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "bindings/ScriptApi.h"
#include "bindings/ScriptHost.h"
#include "bindings/ToluaFix.h"
#include "bindings/ui/UIBindings.h"
#include "bindings/world/WorldBindings.h"
#include "character/QXRole.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXWeakRef.h"
#include "tests/support/LuaChunk.h"
#include "tests/world/StoryTestSupport.h"
#include "tolua++.h"
#include "world/story/QXStory.h"
#include "world/story/QXStoryEvent.h"
#include "world/story/QXStoryNode.h"

using namespace story_test;

namespace {

class StoryScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWorldBindings(testModules());
        // The layouts UI nodes make answer with their own class's members.
        registerUIBindings(testModules());
        L = luaL_newstate();
        luaL_openlibs(L);
        toluafixInit(L);
        registerScriptApi(L, testModules());
        ScriptHost::attach(L);
    }
    void TearDown() override
    {
        // What a story's dispose disposed goes with the pool, as each frame.
        QXDisposePool::instance()->drain();
        QXLifetime::flush();
        ScriptHost::detach(L);
        lua_close(L);
    }

    std::string run(const char* chunk) { return runLuaChunk(L, chunk); }

    template <class T>
    T* global(const char* name)
    {
        lua_getglobal(L, name);
        auto* value = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return value;
    }

    double number(const char* name)
    {
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    StoryEngine engine;
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(StoryScriptTest, AStoryBuiltInScriptPlaysMovesTheCameraAndEnds)
{
    ASSERT_EQ(run(R"(
        story = QXStory:new()
        story:initWithEmpty()
        story.mDuration = 1
        local key = QXStoryCamera:new()
        key.time = 0.5
        key.eye = QXVector3:new_local(80, -100, 100)
        key.center = QXVector3:new_local(80, 0, 0)
        key.up = QXVector3:new_local(0, 0, 1)
        story:addCamera(key)

        hero = QXStoryNode:new()
        hero.story = story
        hero.type = QXStoryNode.NODE_ROLE
        hero.name = "hero"
        story:addNode(hero)
        local appear = QXStoryEvent:new()
        appear.node = hero
        appear.type = QXStoryEvent.EVENT_APPEAR
        appear.time = 0.25
        appear.pos = QXVector3:new_local(20, 30, 0)
        appear.playAction = "wave"
        hero:addEvent(appear)

        local board = QXStoryNode:new_local()
        board.story = story
        board.type = QXStoryNode.NODE_UI
        story:addNode(board)
        local slide = QXStoryEvent:new_local()
        slide.node = board
        slide.type = QXStoryEvent.EVENT_MOVE
        slide.pos = QXVector3:new_local(64, 0, 0)
        board:addEvent(slide, 7)

        played = 0
        story:addEventListener(QXObjEvent.OBJ_PLAYOUT, QXFunction(function(e) played = played + 1 end))
        story:start()
        assert(story.mPlaying and story:getNodeCount() == 2)
        assert(hero.role ~= nil and hero.role:getName() == "hero")
    )"),
              "");
    // The nodes made with new_local belong to the story now: a collection
    // leaves them alone.
    lua_gc(L, LUA_GCCOLLECT, 0);
    auto* story = global<QXStory>("story");
    ASSERT_NE(story, nullptr);
    ASSERT_EQ(story->getNodeCount(), 2);
    EXPECT_EQ(story->getNode(1)->getEventCount(), 1);
    engine.frame(0.0f);
    std::vector<float> eyes;
    while (story->mPlaying && eyes.size() < 20) {
        engine.step();
        eyes.push_back(QXCamera::sceneCamera().eye.x);
    }
    // 0, 20, 40, 60 toward the key, 80 on it, then back to 0 at 1 s.
    ASSERT_EQ(eyes.size(), 9u);
    EXPECT_FLOAT_EQ(eyes[1], 20.0f);
    EXPECT_FLOAT_EQ(eyes[4], 80.0f);
    EXPECT_FLOAT_EQ(eyes[8], 0.0f);
    EXPECT_EQ(number("played"), 1.0);
    QXRole* role = story->getNode(0)->role.get();
    ASSERT_NE(role, nullptr);
    EXPECT_FLOAT_EQ(role->getPositionX(), 20.0f);
    EXPECT_FLOAT_EQ(role->getAlpha(), 1.0f);
    EXPECT_EQ(role->getAnimName(), "wave");
    EXPECT_EQ(run(R"(
        assert(story:getNode(1).ui:getPositionX() == 64)
        story:dispose()
    )"),
              "");
    engine.endFrame();
}

TEST_F(StoryScriptTest, ValuesDefaultsAndLookups)
{
    EXPECT_EQ(run(R"(
        local key = QXStoryCamera()
        assert(key.eye.x == 0 and key.eye.y == 0 and key.eye.z == 0 and key.time == 0)
        local event = QXStoryEvent()
        assert(event.scale == 1 and event.effectFollow == true and event.node == nil and event.type == 0)
        local node = QXStoryNode()
        assert(node.type == 0 and node.name == "" and node.story == nil and node.role == nil)
        assert(node:setHairResUrl("m/hair.mesh") == "m/hair.mesh")
        assert(node:getHairResUrl() == "m/hair.mesh" and node:getWeaponResUrl() == "")
        assert(node:setAnimset("a.txt") == "a.txt" and node.animset == "a.txt")
        node.type = 9.5e12
        assert(node.type == 2147483647)
        local story = QXStory()
        assert(story:setResUrl("s/x.story") == "s/x.story" and story:getResUrl() == "s/x.story")
        assert(story:getType() == QXStory.sType)
        assert(not story:isAutoStart())
        assert(story:getEffectLayer() ~= nil and story:getUILayer() ~= nil)
        local a, b = QXStoryCamera:new(), QXStoryCamera:new()
        story:addCamera(a)
        story:addCamera(b, -1e300)
        story:addCamera(a, 0)
        assert(story:getCameraCount() == 2 and story:getCameraIndex(b) == 0 and story:getCameraIndex(a) == 1)
        assert(story:getCamera(-1) == nil and story:getCamera(2) == nil)
        assert(story:getNode(0) == nil and story:switchNode(0, 1) == false)
        story:removeCamera(a)
        assert(story:getCameraCount() == 1)
        local scene = QXScene:new()
        story:setScene(scene)
        assert(story:getScene() == scene)
        scene:delete()
        assert(story:getScene() == nil)
    )"),
              "");
}

TEST_F(StoryScriptTest, StartWithoutNodeOrStoryIsAnArgumentError)
{
    struct Case {
        const char* chunk;
        const char* function;
        const char* expected;
    };
    const Case cases[] = {
        {"QXStoryEvent():start(QXStory())", "start", "'node' is nil"},
        {"local e = QXStoryEvent() e.node = QXStoryNode() e:start(nil)", "start",
         "argument #2 is 'nil'; 'QXStory' expected"},
        {"local e = QXStoryEvent() e.node = QXStoryNode() e:start()", "start", "'QXStory' expected"},
        {"QXStoryNode():start()", "start", "'story' is nil"},
    };
    for (const Case& c : cases) {
        const std::string error = run(c.chunk);
        EXPECT_NE(error.find(std::string("error in function '") + c.function + "'"), std::string::npos)
            << c.chunk << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.chunk << ": " << error;
    }
}

// A keyframe, node or event given to a second holder moves there: the first
// lets it go, and collecting both holders deletes it once.
TEST_F(StoryScriptTest, AddingToASecondHolderMovesTheRecord)
{
    EXPECT_EQ(run(R"(
        local cases = {
            {QXStoryEvent, QXStoryNode, "addEvent", "getEventCount", "getEventIndex"},
            {QXStoryNode, QXStory, "addNode", "getNodeCount", "getNodeIndex"},
            {QXStoryCamera, QXStory, "addCamera", "getCameraCount", "getCameraIndex"},
        }
        for _, c in ipairs(cases) do
            local Record, Holder, add, count, index = c[1], c[2], c[3], c[4], c[5]
            local record = Record:new()
            local first, second = Holder(), Holder()
            first[add](first, Record:new())
            first[add](first, record)
            second[add](second, record)
            assert(first[count](first) == 1 and first[index](first, record) == -1, add)
            assert(second[count](second) == 1 and second[index](second, record) == 0, add)
            first[add](first, record, 0)
            assert(first[index](first, record) == 0 and second[count](second) == 0, add)
            first, second = nil, nil
            collectgarbage()
        end
        -- A story deleted while the other holds what it held.
        local event = QXStoryEvent:new()
        local a, b = QXStoryNode:new(), QXStoryNode:new()
        a:addEvent(event)
        b:addEvent(event)
        local story = QXStory:new()
        story:addNode(a)
        story:addNode(b)
        story:delete()
    )"),
              "");
}

TEST_F(StoryScriptTest, RecordsTheEngineDeletedReadAsInvalid)
{
    EXPECT_EQ(run(R"(
        local story = QXStory()
        gone = QXStoryNode:new()
        story:addNode(gone)
        story:removeNode(gone)
    )"),
              "");
    const std::string error = run("return gone.name");
    EXPECT_NE(error.find("invalid"), std::string::npos) << error;
}

// A keyframe, node or event made by new belongs to the story or node it is
// given to: `tolua.takeownership` refuses it from then on, so the collector
// never frees a record its holder still lists (and frees again). A record
// nobody took is still the script's to hand over.
TEST_F(StoryScriptTest, RecordsAHolderTookAreNotTheCollectorsToTake)
{
    EXPECT_EQ(run(R"(
        local story = QXStory:new()
        local node = QXStoryNode:new()
        local cases = {
            {QXStoryCamera, story, "addCamera", "getCameraCount"},
            {QXStoryNode, story, "addNode", "getNodeCount"},
            {QXStoryEvent, node, "addEvent", "getEventCount"},
        }
        for _, c in ipairs(cases) do
            local Record, holder, add, count = c[1], c[2], c[3], c[4]
            local kept, loose = Record:new(), Record:new()
            holder[add](holder, kept)
            assert(tolua.takeownership(kept) == false, add .. ": a held record is refused")
            assert(tolua.takeownership(loose) == true, add .. ": one nobody holds is handed over")
            kept, loose = nil, nil
            collectgarbage("collect")
            collectgarbage("collect")
            assert(holder[count](holder) == 1, add .. ": still listed")
        end
        story:addNode(node)
        story:delete()
    )"),
              "");
}

// A keyframe, node or event a script removes from inside a callback, while
// the engine is still working with it (an event starting, a node making its
// character), leaves its list and reads as deleted at once; the engine can
// still read it until the next flush, where it goes.
TEST_F(StoryScriptTest, RecordsRemovedInsideACallbackWaitForTheFlush)
{
    ASSERT_EQ(run(R"(
        story = QXStory:new()
        node = QXStoryNode:new()
        node.name = "hero"
        event = QXStoryEvent:new()
        event.text = "hello"
        key = QXStoryCamera:new()
        key.time = 2
        node:addEvent(event)
        story:addNode(node)
        story:addCamera(key)
    )"),
              "");
    auto* story = global<QXStory>("story");
    ASSERT_NE(story, nullptr);
    QXStoryNode* node = story->getNode(0);
    QXStoryEvent* event = node->getEvent(0);
    QXStoryCamera* key = story->getCamera(0);
    QXWeakRef<QXStoryNode> weakNode(node);
    {
        QXLifetime::CallScope inside;
        EXPECT_EQ(run("node:removeEvent(event) story:removeNode(node) story:removeCamera(key)"), "");
        EXPECT_EQ(story->getNodeCount(), 0);
        EXPECT_EQ(story->getCameraCount(), 0);
        EXPECT_EQ(weakNode.get(), nullptr) << "dead at once";
        for (const char* read : {"return node.name", "return event.text", "return key.time"})
            EXPECT_NE(run(read).find("invalid"), std::string::npos) << read;
        // What the engine still holds it reads as it was.
        EXPECT_EQ(node->name, "hero");
        EXPECT_EQ(event->text, "hello");
        EXPECT_EQ(key->time, 2.0f);
        EXPECT_GT(QXLifetime::pending(), 0);
    }
    QXLifetime::flush();
    EXPECT_EQ(QXLifetime::pending(), 0);
    EXPECT_EQ(run("story:delete()"), "");
}

// Disposing a story disposes its nodes' characters, whose OBJ_DISPOSE
// listeners may remove nodes from the story or add new ones: the story reads
// its list again after each node.
TEST_F(StoryScriptTest, NodesRemovedWhileTheStoryDisposesTheirCharacters)
{
    EXPECT_EQ(run(R"(
        local story = QXStory:new()
        story:initWithEmpty()
        story.mDuration = 1
        local nodes = {}
        for i = 1, 3 do
            local node = QXStoryNode:new()
            node.story = story
            node.type = QXStoryNode.NODE_ROLE
            node.name = "actor" .. i
            story:addNode(node)
            nodes[i] = node
        end
        story:start()
        local heard = 0
        for i = 1, 3 do
            nodes[i].role:addEventListener(QXObjEvent.OBJ_DISPOSE, QXFunction(function()
                heard = heard + 1
                if heard == 1 then
                    story:removeNode(nodes[2])
                    story:removeNode(nodes[3])
                    story:addNode(QXStoryNode:new())
                end
            end))
        end
        story:dispose()
        assert(heard >= 1)
        assert(story:getNodeCount() == 2)
        story:delete()

        -- A node removed from its own character's OBJ_DISPOSE, which that
        -- removal sends: the character left the node first, so the second
        -- removal disposes nothing again (it recursed until the C stack ran
        -- out).
        local other = QXStory:new()
        other:initWithEmpty()
        other.mDuration = 1
        local node = QXStoryNode:new()
        node.story = other
        node.type = QXStoryNode.NODE_ROLE
        node.name = "actor"
        other:addNode(node)
        other:start()
        local told = 0
        node.role:addEventListener(QXObjEvent.OBJ_DISPOSE, QXFunction(function()
            told = told + 1
            other:removeNode(node)
        end))
        other:removeNode(node)
        assert(told == 1, "told " .. told)
        assert(other:getNodeCount() == 0)
        other:delete()
    )"),
              "");
}
