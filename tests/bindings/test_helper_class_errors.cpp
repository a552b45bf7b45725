// The exact error texts of the asset queue, the platform, the utilities, the
// script lists, byte arrays, text formats, configurations and XML cursors:
// argument errors (wrong type, missing and surplus arguments, overload
// fall-back), self errors and assignment errors, byte for byte; and the
// stage projections of QXUtils.

#include <string>

#include <gtest/gtest.h>
#include <tolua++.h>
#include <lua.hpp>

#include "assets/QXAssets.h"
#include "bindings/display/DisplayBindings.h"
#include "bindings/platform/PlatformBindings.h"
#include "bindings/ui/UIBindings.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "core/QXPoint.h"
#include "core/QXRay.h"
#include "display/QXStage.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXCamera.h"
#include "render/QXProjection.h"
#include "render/QXRenderContext.h"
#include "render/QXTextFormat.h"
#include "tests/bindings/ScriptErrorTexts.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"

namespace {

// Both tests build their script state from this function. The areas are registered on the object
// that testModules() hands out by reference, and callers get it back as const, so the set of
// registered classes is settled here.
const EngineModules& helperModules()
{
    // Must stay a reference: with a copy the function would return a reference to a dead local.
    EngineModules& modules = testModules();
    // Areas in the class order: display (with render and core), platform, UI.
    registerCoreModule(modules);
    registerDisplayBindings(modules);
    registerPlatformBindings(modules);
    registerUIBindings(modules);
    return modules;
}

// Each row of the table gives the function to call, its argument list as script text, and the
// exact error expected. Functions are named with a dot, not a colon, so self is written out and
// counts as argument 1: the first real argument is number 2 in the texts.
TEST(HelperClassErrorsTest, ArgumentSelfAndAssignmentErrorTexts)
{
    // The program's platform, as the application links it.
    ASSERT_EQ(QXPlatform::instance, &Win32Platform::shared());
    // Declared before the script state, so it is destroyed after it and is still there while the
    // state closes.
    QXAssets assets;
    ScriptTestState script{helperModules()};
    lua_State* L = script.state();
    // Sets up the globals that the rows below name in their argument lists, so a failure here ends
    // the test. loadConfig(nil) has to succeed: nil passes where a string is expected, while the
    // loadConfig row with a table is refused.
    ASSERT_EQ(errorOf(L,
                      "ASSETS = QXAssets:instance()\n"
                      "PLATFORM = QXPlatform:instance()\n"
                      "XML = PLATFORM:createXML()\n"
                      "XML:init('root')\n"
                      "CONFIG = PLATFORM:loadConfig(nil)\n"
                      "BYTES = QXByteArray()\n"),
              "");

    // In the texts "[no object]" stands on either side: as the given type it means a missing
    // argument, as the wanted type a surplus one. setLoaderCount with 1 and 2 therefore complains
    // of argument 3, and an explicit nil in a surplus place still counts, as in loadFile. toString
    // takes up to three numbers after self, so the fourth is argument 5. A nil self gives the self
    // error, but a self of the wrong type is a plain error at argument 1. Assignments are
    // statements, not calls, so those rows wrap them in a function.
    expectBadCalls(
        L,
        {
            // The asset queue.
            {"QXAssets.instance", "", argumentError("instance", 1, "[no object]", "QXAssets")},
            {"ASSETS.setLoaderCount", "ASSETS, 'x'", argumentError("setLoaderCount", 2, "string", "number")},
            {"ASSETS.setLoaderCount", "ASSETS, 1, 2", argumentError("setLoaderCount", 3, "number", "[no object]")},
            {"ASSETS.loadFile", "ASSETS, 'a', nil", argumentError("loadFile", 3, "nil", "[no object]")},
            {"ASSETS.loadTexture", "ASSETS, 'a'", argumentError("loadTexture", 3, "[no object]", "string")},
            {"ASSETS.setFailureListener", "ASSETS, 'a', nil", argumentError("setFailureListener", 3, "nil", "value")},
            {"ASSETS.removeLoad", "ASSETS, 'a', 5", argumentError("removeLoad", 3, "number", "QXFunction")},
            {"ASSETS.getMesh", "ASSETS, {}", argumentError("getMesh", 2, "table", "string")},
            {"QXAssets.DUMP", "QXAssets, 1, 2", argumentError("DUMP", 2, "number", "[no object]")},
            {"QXAssets.getMesh", "nil, 'a'", selfError("getMesh")},
            {"QXAssets.adjustUrl", "'a'", argumentError("adjustUrl", 1, "string", "QXAssets")},
            {"function() QXAssets.FOR_EDITOR = 1 end", "", assignmentError("number", "boolean")},
            {"function() QXAssets.RES_CACHE = 'yes' end", "", assignmentError("string", "boolean")},
            {"function() QXAssets.ASSETS_URL = {} end", "", assignmentError("table", "string")},
            // The platform.
            {"PLATFORM.getTimeDate", "PLATFORM, 'x'", argumentError("getTimeDate", 2, "string", "number")},
            {"PLATFORM.convert", "PLATFORM, 'a'", argumentError("convert", 3, "[no object]", "boolean")},
            {"PLATFORM.foreachDir", "PLATFORM, '.', 1", argumentError("foreachDir", 3, "number", "boolean")},
            {"PLATFORM.saveByteArray", "PLATFORM, 'p', XML", argumentError("saveByteArray", 3, "QXXML", "QXByteArray")},
            {"PLATFORM.loadConfig", "PLATFORM, {}", argumentError("loadConfig", 2, "table", "string")},
            {"PLATFORM.getSystemTime", "nil", selfError("getSystemTime")},
            {"PLATFORM.getMemory", "QXUtils", argumentError("getMemory", 1, "class QXUtils", "QXPlatform")},
            // The utilities.
            {"QXUtils.toString", "QXUtils", argumentError("toString", 2, "[no object]", "number")},
            {"QXUtils.toString", "255", argumentError("toString", 1, "number", "QXUtils")},
            {"QXUtils.toString", "QXUtils, 1, 2, 3, 4", argumentError("toString", 5, "number", "[no object]")},
            {"QXUtils.readString", "QXUtils, 5", argumentError("readString", 2, "number", "QXByteArray")},
            {"QXUtils.writeString", "QXUtils, BYTES, 'a', 2", argumentError("writeString", 4, "number", "[no object]")},
            {"QXUtils.checkTinyNumber", "QXUtils, nil", argumentError("checkTinyNumber", 2, "nil", "number")},
            {"QXUtils.intersectTriangle", "QXUtils, nil", argumentError("intersectTriangle", 2, "nil", "value")},
            {"QXUtils.replaceString", "QXUtils, 'a', {}", argumentError("replaceString", 3, "table", "string")},
            // Script lists.
            {"QXStringVector.get", "QXStringVector(), 'x'", argumentError("get", 2, "string", "number")},
            {"QXPointVector.push", "QXPointVector(), 1", argumentError("push", 3, "[no object]", "number")},
            {"QXObjectVector.push", "QXObjectVector(), 5", argumentError("push", 2, "number", "QXObject")},
            {"QXTweenProp.push", "QXTweenProp(), 'a'", argumentError("push", 3, "[no object]", "number")},
            {"QXTypeVector.size", "nil", selfError("size")},
            // Byte arrays and text formats.
            {"BYTES.readInt", "BYTES, 1", argumentError("readInt", 2, "number", "[no object]")},
            {"QXByteArray.readInt", "nil", selfError("readInt")},
            {"QXByteArray.readInt", "QXStringVector()", argumentError("readInt", 1, "QXStringVector", "QXByteArray")},
            {"BYTES.writeUTF", "BYTES, {}", argumentError("writeUTF", 2, "table", "string")},
            {"BYTES.writeMultiByte", "BYTES, 'a'", argumentError("writeMultiByte", 3, "[no object]", "string")},
            {"BYTES.readMultiByte", "BYTES, 'x', 'y'", argumentError("readMultiByte", 2, "string", "number")},
            {"BYTES.readBytes", "BYTES, 5", argumentError("readBytes", 2, "number", "QXByteArray")},
            {"BYTES.writeBoolean", "BYTES, 1", argumentError("writeBoolean", 2, "number", "boolean")},
            {"BYTES.writeBuff", "BYTES, 1, 'x'", argumentError("writeBuff", 3, "string", "number")},
            {"QXByteArray.delete", "nil", selfError("delete")},
            {"QXByteArray.new", "", argumentError("new", 1, "[no object]", "QXByteArray")},
            {"function() QXTextFormat.SHOW_SHADOW = 1 end", "", assignmentError("number", "boolean")},
            {"function() QXTextFormat.SHOW_BOLD = {} end", "", assignmentError("table", "boolean")},
            // Configurations and XML cursors.
            {"QXConfigFile.numItems", "nil", selfError("numItems")},
            {"CONFIG.sortItem", "CONFIG, 'a', 'b'", argumentError("sortItem", 3, "string", "number")},
            {"CONFIG.getItemVal", "CONFIG, 'a'", argumentError("getItemVal", 3, "[no object]", "string")},
            {"XML.writeNumber", "XML, 'a', 'b'", argumentError("writeNumber", 3, "string", "number")},
            {"XML.save", "XML, 5", argumentError("save", 2, "number", "QXByteArray")},
            {"XML.load", "XML, BYTES, 1", argumentError("load", 3, "number", "[no object]")},
            {"XML.insert", "XML, {}", argumentError("insert", 2, "table", "string")},
            {"QXXML.hasElement", "nil", selfError("hasElement")},
            {"QXXML.delete", "nil", selfError("delete")},
        });

    // A failed call changed nothing: the setting kept its value.
    EXPECT_EQ(errorOf(L, "assert(QXAssets.FOR_EDITOR == false and QXTextFormat.SHOW_SHADOW == true)"), "");
    // Comes after the table because its rows pass both objects; the globals must not be used
    // beyond this point.
    EXPECT_EQ(errorOf(L, "XML:delete() BYTES:delete()"), "");

    // The text switches are the rasteriser's own flags.
    EXPECT_EQ(errorOf(L, "QXTextFormat.SHOW_BOLD = true QXTextFormat.SHOW_SHADOW = nil"), "");
    // Reads the C++ static itself, which shows that the script's assignment reached it and did not
    // merely add a field to the class table.
    EXPECT_TRUE(QXTextFormat::SHOW_BOLD);
    // Assigning nil is accepted and clears the flag, although the rows above refuse a number and a
    // table for the same kind of variable.
    EXPECT_FALSE(QXTextFormat::SHOW_SHADOW);
    // The flags are statics and outlive the script state, so they are put back to bold off and
    // shadow on for whatever runs next in this process.
    EXPECT_EQ(errorOf(L,
                      "QXTextFormat.SHOW_BOLD = nil QXTextFormat.SHOW_SHADOW = true\n"
                      "assert(QXTextFormat.SHOW_BOLD == false and QXTextFormat.SHOW_SHADOW == true)"),
              "");
    EXPECT_FALSE(QXTextFormat::SHOW_BOLD);
}

// The stage projections go through the scene camera and the stage's size;
// without an out value they fill the shared point or ray. (The values are
// read on the C++ side: the point's and ray's own members are not this
// test's subject.)
TEST(UtilsProjectionScriptTest, ProjectionsUseTheSceneCameraAndTheStageSize)
{
    // The expected values are computed by calling QXProjection directly with an explicit size; the
    // script calls pass no size and must arrive at the same numbers.
    ScriptTestState script{helperModules()};
    lua_State* L = script.state();
    QXStage stage;
    // This size, the one given to perspective() and the one in the direct projection calls must
    // stay the same, or the comparisons below no longer hold.
    stage.setWidth(800);
    stage.setHeight(600);
    // A reference, because the set-up has to reach the shared camera that the script calls use; a
    // copy would leave that one unchanged. The camera keeps this view after the test.
    QXCamera& camera = QXRenderContext::sCamera;
    // The world is z-up: the camera looks along y.
    camera.lookAt(0, -10, 0, 0, 0, 0);
    camera.perspective(60, 800, 600, 1, 100);
    QXPoint expected;
    // Passes its own out point, so the shared point is left for the script calls to fill. A null
    // result would mean that the point cannot be projected, as for the one behind the camera
    // below.
    ASSERT_NE(QXProjection::getScreenPosition(camera, 800, 600, 1, 0, 2, &expected), nullptr);
    // Makes sure the sample lies off the centre column (800 / 2 = 400); a centred point would make
    // the comparison of x a weak one.
    ASSERT_NE(expected.x, 400.0f);
    QXRay expectedRay;
    QXProjection::getMouseRay(camera, 800, 600, 100, 200, &expectedRay);

    // Returns the C++ address held by a script global, without a type check, so the caller must
    // cast to the right class. A nil global gives null. The global still holds the value after the
    // pop.
    auto global = [L](const char* name) {
        lua_getglobal(L, name);
        void* value = tolua_tousertype(L, -1, nullptr);
        lua_pop(L, 1);
        return value;
    };
    // The second call must return the very same script object, not just an equal point. OUT starts
    // at (-1, -1), so its later values can only come from the projection.
    ASSERT_EQ(errorOf(L,
                      "SHARED = QXUtils:getScreenPosition(1, 0, 2)\n"
                      "assert(rawequal(SHARED, QXUtils:getScreenPosition(1, 0, 2)), 'the shared point')\n"
                      "assert(QXUtils:getScreenPosition(0, -20, 0) == nil, 'behind the camera')\n"
                      "POINTS = QXPointVector()\n"
                      "POINTS:push(-1, -1)\n"
                      "OUT = POINTS:get(0)\n"
                      "assert(rawequal(QXUtils:getScreenPosition(0, 0, 0, OUT), OUT))\n"
                      "RAY = QXUtils:getMouseRay(100, 200)\n"),
              "");
    EXPECT_EQ(global("SHARED"), &QXProjection::sScreenPoint);
    // Compared exactly, since both sides come from the same calculation on the same input. It also
    // shows that the later calls, the one behind the camera and the one with OUT, left the shared
    // point alone.
    EXPECT_EQ(QXProjection::sScreenPoint.x, expected.x);
    EXPECT_EQ(QXProjection::sScreenPoint.y, expected.y);
    auto* out = static_cast<QXPoint*>(global("OUT"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->x, 400.0f) << "the origin is the stage's centre";
    // Half of the stage height, 600 / 2, because the camera looks straight at the origin.
    EXPECT_EQ(out->y, 300.0f);
    EXPECT_EQ(global("RAY"), &QXProjection::sMouseRay);
    EXPECT_EQ(QXProjection::sMouseRay.dir.x, expectedRay.dir.x);
    EXPECT_EQ(QXProjection::sMouseRay.dir.y, expectedRay.dir.y);
    // The ray starts at the camera's own y, the -10 given to lookAt.
    EXPECT_EQ(QXProjection::sMouseRay.orig.y, -10.0f);
}

}  // namespace
