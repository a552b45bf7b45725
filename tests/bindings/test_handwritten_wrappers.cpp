// The members written by hand in C++ answer a bad call with the generated
// wrappers' error texts, byte for byte: a wrong type, nil where nil does not
// pass, a missing or surplus argument, an invalid self of a function or a
// variable, and a value of the wrong type assigned to a variable. Also the
// argument lists that must match their declared arity, and the constructors
// that name themselves in their errors.

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "tests/bindings/AllScriptModules.h"
#include "tests/bindings/ScriptErrorTexts.h"
#include "tests/bindings/ScriptTestState.h"

namespace {

// Checks the argument handling of hand-written script members from both sides: calls that must
// fail with an exact text, and calls that must pass. SetUp creates one object of each class needed
// and keeps it in a Lua global, and the tests name those globals in the Lua fragments they run.
// The first test feeds a table of bad calls to expectBadCalls and then confirms that the story and
// node are still empty. The second makes valid calls with nil, converted numbers and omitted
// arguments and asserts on their results. TearDown then releases the objects, so a test must leave
// the globals pointing at what SetUp stored.
class HandWrittenWrapperTest : public ::testing::Test {
protected:
    // An error in this chunk is fatal to SetUp, so gtest skips the test body and no case runs
    // against a missing global. The objects come about in different ways, which decides how they
    // are released: those from new and createObj belong to nobody in Lua until TearDown deals with
    // them, PLATFORM is the shared instance and must not be deleted, and POINT comes from the call
    // form, which makes a value that Lua's collector owns. A new global made with new or createObj
    // needs a matching entry in TearDown.
    void SetUp() override
    {
        ASSERT_EQ(script.run("STORY = QXStory:new()\n"
                             "NODE = QXStoryNode:new()\n"
                             "EVENT = QXStoryEvent:new()\n"
                             "CAMERA = QXStoryCamera:new()\n"
                             "SCENE = QXScene:new()\n"
                             "SYSTEM = QXParticleSystemRender:new()\n"
                             "RECORD = QXSceneObj:createObj()\n"
                             "LAMP = QXLamp:createObj()\n"
                             "PLATFORM = QXPlatform:instance()\n"
                             "TERRAIN = QXTerrain:createObj()\n"
                             "POINT = QXPoint(1, 2)\n"),
                  "");
    }
    // Two kinds of release are used. delete frees an object at once, after which its global must
    // not be used again. tolua.takeownership frees nothing by itself: it hands NODE, EVENT and
    // CAMERA to Lua's collector, which frees them in a later collection or when the state closes.
    // The chunk must itself run without error, so a test that had already deleted one of these
    // objects or set its global to nil would fail here and not in its own body.
    void TearDown() override
    {
        EXPECT_EQ(script.run("STORY:delete() SCENE:delete() SYSTEM:delete() RECORD:delete() LAMP:delete()\n"
                             "TERRAIN:delete() tolua.takeownership(NODE) tolua.takeownership(EVENT)\n"
                             "tolua.takeownership(CAMERA)"),
                  "");
    }

    // Built with the fixture, before SetUp runs, and new for each test, so globals and stored
    // objects do not carry over from one test to the next.
    ScriptTestState script{allScriptModules()};
};

// The number in an argument error counts self as 1, so a bad first argument after the colon is
// reported as 2. A missing argument reads "[no object]" as the type found, and a surplus one reads
// it as the type expected: getLampLight with only one number reports 3, "[no object]", "number",
// while a third number reports 4, "number", "[no object]". A self of another class is an ordinary
// error for argument 1, but a nil self gets past that type check and is reported by the separate
// self error.
TEST_F(HandWrittenWrapperTest, BadCallsRaiseTheGeneratedWrappersErrorTexts)
{
    lua_State* L = script.state();
    // A row holds a Lua expression for the function, its argument list and the expected text.
    // Functions are fetched with a dot, so self is written out and can be nil or of the wrong
    // class. Variables have no function to name: their accessors are taken by rawget from the
    // class's '.get' and '.set' tables, and assignments, being statements in Lua, are wrapped in a
    // function. In the call form the class itself is argument 1, so QXStoryEvent('x') reports its
    // string as argument 2.
    expectBadCalls(
        L,
        {
            // Cut-scene lists: the index is an optional number, so nil fails.
            {"STORY.addCamera", "STORY, CAMERA, nil", argumentError("addCamera", 3, "nil", "number")},
            {"STORY.addCamera", "STORY, CAMERA, 'x'", argumentError("addCamera", 3, "string", "number")},
            {"STORY.addCamera", "STORY, CAMERA, 0, 1", argumentError("addCamera", 4, "number", "[no object]")},
            {"STORY.addCamera", "STORY, NODE", argumentError("addCamera", 2, "QXStoryNode", "QXStoryCamera")},
            {"STORY.addCamera", "STORY", argumentError("addCamera", 2, "[no object]", "QXStoryCamera")},
            {"QXStory.addCamera", "NODE, CAMERA", argumentError("addCamera", 1, "QXStoryNode", "QXStory")},
            {"QXStory.addCamera", "nil, CAMERA", selfError("addCamera")},
            {"STORY.addNode", "STORY, NODE, nil", argumentError("addNode", 3, "nil", "number")},
            {"STORY.addNode", "STORY, NODE, -1, NODE", argumentError("addNode", 4, "QXStoryNode", "[no object]")},
            {"STORY.addNode", "STORY, 5", argumentError("addNode", 2, "number", "QXStoryNode")},
            {"QXStory.addNode", "nil, NODE", selfError("addNode")},
            {"NODE.addEvent", "NODE, EVENT, nil", argumentError("addEvent", 3, "nil", "number")},
            {"NODE.addEvent", "NODE, EVENT, 'x'", argumentError("addEvent", 3, "string", "number")},
            {"NODE.addEvent", "NODE, EVENT, 0, 0", argumentError("addEvent", 4, "number", "[no object]")},
            {"NODE.addEvent", "NODE, 'x'", argumentError("addEvent", 2, "string", "QXStoryEvent")},
            {"QXStoryNode.addEvent", "nil, EVENT", selfError("addEvent")},
            {"QXStoryNode.addEvent", "EVENT, EVENT", argumentError("addEvent", 1, "QXStoryEvent", "QXStoryNode")},
            {"EVENT.start", "EVENT, STORY, 1", argumentError("start", 3, "number", "[no object]")},
            {"EVENT.start", "EVENT, NODE", argumentError("start", 2, "QXStoryNode", "QXStory")},
            {"QXStoryEvent.start", "nil, STORY", selfError("start")},
            {"NODE.start", "NODE, STORY", argumentError("start", 2, "QXStory", "[no object]")},
            {"QXStoryNode.start", "nil", selfError("start")},
            // Cut-scene variables held weakly.
            {"rawget(QXStoryEvent, '.get').node", "nil", variableSelfError("node")},
            {"rawget(QXStoryNode, '.get').story", "nil", variableSelfError("story")},
            {"rawget(QXStoryNode, '.get').role", "nil", variableSelfError("role")},
            {"rawget(QXStoryNode, '.get').effect", "nil", variableSelfError("effect")},
            {"rawget(QXStoryNode, '.get').ui", "nil", variableSelfError("ui")},
            {"rawget(QXStoryNode, '.set').ui", "nil, nil", variableSelfError("ui")},
            {"function() EVENT.node = EVENT end", "", assignmentError("QXStoryEvent", "QXStoryNode")},
            {"function() NODE.story = 1 end", "", assignmentError("number", "QXStory")},
            {"function() NODE.role = 'x' end", "", assignmentError("string", "QXRole")},
            {"function() NODE.effect = {} end", "", assignmentError("table", "QXEffectSystem")},
            {"function() NODE.ui = true end", "", assignmentError("boolean", "QXLayout")},
            // Particle systems.
            {"function() SYSTEM.emitter = 5 end", "", assignmentError("number", "QXParticleEmitter")},
            {"function() SYSTEM.emitter = SYSTEM end", "",
             assignmentError("QXParticleSystemRender", "QXParticleEmitter")},
            {"rawget(QXParticleSystem, '.get').emitter", "nil", variableSelfError("emitter")},
            {"rawget(QXParticleSystemRender, '.set').emitter", "nil, nil", variableSelfError("emitter")},
            {"QXParticleSystem.createController", "QXParticleSystem, {}",
             argumentError("createController", 2, "table", "string")},
            {"QXParticleSystem.createController", "QXParticleSystem, 'x', 1",
             argumentError("createController", 3, "number", "[no object]")},
            {"QXParticleSystem.createController", "QXStory, 'x'",
             argumentError("createController", 1, "class QXStory", "QXParticleSystem")},
            // Scene records, lamps and lamp light.
            {"rawget(QXSceneObj, '.get').obj", "nil", variableSelfError("obj")},
            {"rawget(QXLamp, '.set').obj", "nil, nil", variableSelfError("obj")},
            {"function() RECORD.obj = 5 end", "", assignmentError("number", "QXObj3D")},
            {"function() LAMP.obj = NODE end", "", assignmentError("QXStoryNode", "QXObj3D")},
            {"SCENE.getLampLight", "SCENE, 1", argumentError("getLampLight", 3, "[no object]", "number")},
            {"SCENE.getLampLight", "SCENE, 1, 2, 3", argumentError("getLampLight", 4, "number", "[no object]")},
            {"SCENE.getLampLight", "SCENE, nil, 2", argumentError("getLampLight", 2, "nil", "number")},
            {"QXScene.getLampLight", "nil, 1, 2", selfError("getLampLight")},
            // The platform's own values.
            {"PLATFORM.typeTransform", "PLATFORM, SCENE, 5",
             argumentError("typeTransform", 3, "number", "QXObject::Type")},
            {"PLATFORM.typeTransform", "PLATFORM, SCENE, nil, 1",
             argumentError("typeTransform", 4, "number", "[no object]")},
            {"QXPlatform.typeTransform", "nil, SCENE, nil", selfError("typeTransform")},
            {"PLATFORM.getScriptData", "PLATFORM, 'a', 'b'",
             argumentError("getScriptData", 3, "string", "[no object]")},
            {"QXPlatform.getScriptData", "nil, 'a'", selfError("getScriptData")},
            {"QXPlatform.loadConfig", "nil, 'a'", selfError("loadConfig")},
            // Rectangles.
            {"QXRectangle.new", "QXRectangle, 'x'", argumentError("new", 2, "string", "number")},
            {"QXRectangle.new", "QXRectangle, 1, 2, 3, 4, 5", argumentError("new", 6, "number", "[no object]")},
            {"QXRectangle.new", "QXPoint", argumentError("new", 1, "class QXPoint", "QXRectangle")},
            // Declared arities: an empty scene's numbers (exportSize may be
            // left out), the levelling brush's boolean.
            {"SCENE.initWithEmpty", "SCENE, 1, 1, 1, 1", argumentError("initWithEmpty", 6, "[no object]", "number")},
            {"SCENE.initWithEmpty", "SCENE, 1, 1, 1, 1, 1, 'x'", argumentError("initWithEmpty", 7, "string", "number")},
            {"QXTerrainEditor.increaseLevelling", "QXTerrainEditor, TERRAIN, POINT, 1, 2",
             argumentError("increaseLevelling", 6, "[no object]", "boolean")},
            {"QXTerrainEditor.increaseLevelling", "QXTerrainEditor, TERRAIN, POINT, 1, 2, 1",
             argumentError("increaseLevelling", 6, "number", "boolean")},
            // new_local and the call form share the message of new in every
            // class.
            {"QXStory.new_local", "QXStory, 1", argumentError("new", 2, "number", "[no object]")},
            {"QXStoryEvent", "'x'", argumentError("new", 2, "string", "[no object]")},
            {"QXScene.new_local", "5", argumentError("new", 1, "number", "QXScene")},
            {"QXComponent", "{}", argumentError("new", 2, "table", "[no object]")},
            {"QXSprite.new_local", "QXSprite, 1", argumentError("new", 2, "number", "[no object]")},
        });
    // The failed calls changed nothing.
    EXPECT_EQ(errorOf(L,
                      "assert(STORY:getCameraCount() == 0 and STORY:getNodeCount() == 0)\n"
                      "assert(NODE:getEventCount() == 0 and NODE.story == nil and NODE.role == nil)"),
              "");
}

// The events show where an index inserts. first is appended, giving [first]; second goes in at
// '0', giving [second, first]; third at 1.9, cut to 1, lands between them, giving [second, third,
// first], which the three getEvent checks read back. For the blend brush, a texture that is left
// out and one passed as nil both come back as an empty string. The select('#') line pins the
// number of results to exactly one, which comparing the first result alone would not notice if the
// wrapper pushed more.
TEST_F(HandWrittenWrapperTest, ArgumentsThatPassAreTakenAsTheGeneratedWrappersTakeThem)
{
    // nil for an object is a null pointer: nothing is added. A numeric string
    // is a number, 2.9 is 2.
    EXPECT_EQ(script.run("STORY:addCamera(nil)\n"
                         "STORY:addNode(nil, 0)\n"
                         "NODE:addEvent(nil)\n"
                         "assert(STORY:getCameraCount() == 0 and STORY:getNodeCount() == 0)\n"
                         "assert(NODE:getEventCount() == 0)\n"
                         "local first, second, third = QXStoryEvent:new(), QXStoryEvent:new(), QXStoryEvent:new()\n"
                         "NODE:addEvent(first)\n"
                         "NODE:addEvent(second, '0')\n"
                         "NODE:addEvent(third, 1.9)\n"
                         "assert(NODE:getEvent(0) == second and NODE:getEvent(1) == third)\n"
                         "assert(NODE:getEvent(2) == first)\n"
                         "SYSTEM.emitter = nil\n"
                         "assert(SYSTEM.emitter == nil)\n"),
              "");
    // The blend brush hands its texture back, given or not.
    EXPECT_EQ(script.run("assert(QXTerrainEditor:increaseBlendAlphaData(TERRAIN, POINT, 1, 1, 'grass.png') ==\n"
                         "       'grass.png')\n"
                         "assert(QXTerrainEditor:increaseBlendAlphaData(TERRAIN, POINT, 1, 1) == '')\n"
                         "assert(select('#', QXTerrainEditor:increaseBlendAlphaData(TERRAIN, POINT, 1, 1)) == 1)\n"
                         "assert(QXTerrainEditor:increaseBlendAlphaData(TERRAIN, POINT, 1, 1, nil) == '')\n"),
              "");
}

}  // namespace
