// The render area of the script API run as real scripts: cameras, the render
// settings and the shadow and reflection maps, checked on the engine side.

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bindings/display/DisplayBindings.h"
#include "bindings/render/RenderClassTables.h"
#include "core/EngineModules.h"
#include "core/QXObjectVector.h"
#include "display/QXRenderTexture.h"
#include "display/QXSprite.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"
#include "render/null/NullContext.h"
#include "render/scene/QXReflectionMap.h"
#include "render/scene/QXShadowMap.h"
#include "render/scene/RenderSceneModule.h"
#include "tests/bindings/ScriptClassChecks.h"
#include "tests/bindings/ScriptTestState.h"
#include "tests/support/TestModules.h"
#include "tolua++.h"

namespace {

// Runs short Lua chunks against the render classes and then compares the engine's own objects with
// what the script did. The two register calls fill the shared testModules() set, from which the
// fixture builds one script state per test. Script and C++ checks meet in process-wide state: the
// scene camera, the QXRenderContext and QXRenderer statics and the two map singletons. The fixture
// therefore saves or resets what the tests touch, and a test changing another static has to add it
// to TearDown.
const EngineModules& renderModules()
{
    registerRenderSceneModule(testModules());
    registerDisplayBindings(testModules());
    return testModules();
}

class RenderScriptTest : public ::testing::Test {
protected:
    // The scene camera is saved by value, because scripts get the real one by address and write
    // straight into it.
    void SetUp() override
    {
        context = std::make_unique<NullContext>(64, 64);
        QXContext::instance = context.get();
        savedScene = QXCamera::sceneCamera();
    }
    void TearDown() override
    {
        QXCamera::sceneCamera() = savedScene;
        // The casts give both pointers one type, without which the braced list could not be
        // deduced for the loop.
        for (QXOffscreenMap* map : {static_cast<QXOffscreenMap*>(QXShadowMap::instance()),
                                    static_cast<QXOffscreenMap*>(QXReflectionMap::instance())}) {
            map->setTarget(nullptr);
            map->setTargetEx(nullptr);
        }
        QXRenderContext::sLightDir = QXVector3();
        QXRenderContext::sUseFogColorBack = 0;
        QXRenderer::sDepthDistance1 = 1000.0f;
        QXRenderer::sOpenShadowMap = QXRenderer::sUpdateShadowMap = false;
        context.reset();
    }
    // run() returns the error text, empty on success, so a failing assert inside the Lua code
    // shows up here together with its source.
    void expectRuns(const std::string& code) { EXPECT_EQ(script.run(code), "") << code; }

    std::unique_ptr<NullContext> context;
    QXCamera savedScene;
    // Destroyed with the fixture, after TearDown has already released the context, so whatever the
    // state still holds is let go without one.
    ScriptTestState script{renderModules()};
};

TEST_F(RenderScriptTest, ClassesKeepTheEngineCollectorsAfterThePackages)
{
    EXPECT_EQ(collectorMismatches(script.state(), renderClassTables()), "");
    expectRuns("assert(QXCamera.new_local ~= nil and QXCamera.delete == nil and QXShadowMap.new == nil)");
}

TEST_F(RenderScriptTest, TheGlobalCamerasArePushedByAddressAndAssignedByCopy)
{
    expectRuns("QXRenderContext.sCamera:setEye(1, 2, 3)");
    EXPECT_EQ(QXCamera::sceneCamera().eye.z, 3.0f);

    // The copy is taken at the assignment: eye.x stays 4 although c moves to 9 afterwards. The
    // rawequal shows that two reads of the variable give one Lua value.
    expectRuns(
        "local c = QXCamera()\n"
        "c:lookAt(4, 5, 6, 0, 0, 0)\n"
        "c:perspective(60, 800, 600, 5, 500)\n"
        "QXRenderContext.sCamera = c\n"
        "c:setEye(9, 9, 9)\n"
        "assert(rawequal(QXRenderContext.sCamera, QXRenderContext.sCamera))");
    const QXCamera& scene = QXCamera::sceneCamera();
    EXPECT_EQ(scene.eye.x, 4.0f) << "a later change of the copy does not reach the scene camera";
    EXPECT_EQ(scene.zFar, 500.0f);
    EXPECT_FLOAT_EQ(scene.aspect, 800.0f / 600.0f);
}

TEST_F(RenderScriptTest, CameraSettersMarkTheirMatricesAndGettersRebuildThem)
{
    QXCamera& scene = QXCamera::sceneCamera();
    expectRuns(
        "local c = QXRenderContext.sCamera\n"
        "c:setUp(1, 0, 0)\n"
        "c:lookAt(0, -10, 0, 0, 0, 0)\n"
        "c:viewMatrix()");
    // setUp had put 1 in up.x, so these two checks prove that lookAt overwrote it.
    EXPECT_EQ(scene.up.x, 0.0f) << "lookAt without up takes the z axis";
    EXPECT_EQ(scene.up.z, 1.0f);
    EXPECT_FALSE(scene.viewDirty);
    // A copy, not a reference, since viewMat is rebuilt in place and compared with this below.
    const QXMatrix3D built = scene.viewMat;

    // An equal shake changes nothing; another one marks the view.
    scene.shakeVal = 2.0f;
    // The field was written directly, which sets no flag, so only the setter could mark the view
    // here.
    expectRuns("QXRenderContext.sCamera:setShakeVal(2)");
    EXPECT_FALSE(scene.viewDirty);
    expectRuns("QXRenderContext.sCamera:setShakeVal(3)");
    EXPECT_TRUE(scene.viewDirty);
    expectRuns("QXRenderContext.sCamera:viewMatrix()");
    EXPECT_FALSE(std::equal(built.m, built.m + 16, scene.viewMat.m)) << "the shaken eye moved the view";

    expectRuns(
        "QXRenderContext.sCamera:ortho(200, 100, 1, 101)\n"
        "QXRenderContext.sCamera:projectionMatrix()");
    EXPECT_TRUE(scene.isOrtho);
    EXPECT_FALSE(scene.projDirty);
    EXPECT_FLOAT_EQ(scene.projMat.m[0], 2.0f / 200.0f);
    expectRuns(
        "QXRenderContext.sCamera:perspective(90, 100, 100, 1, 101)\n"
        "QXRenderContext.sCamera:projectionMatrix()");
    EXPECT_FALSE(scene.isOrtho);
    // Half of 90 degrees has a tangent of 1 and the 100 by 100 aspect is 1, so the first element
    // is 1 up to rounding.
    EXPECT_NEAR(scene.projMat.m[0], 1.0f, 1e-5f);

    expectRuns("QXRenderContext.sCamera:viewport(0, 0, 64, 32)");
    EXPECT_TRUE(scene.viewportDirty);
    EXPECT_FALSE(scene.viewportRect.empty);
    expectRuns("QXRenderContext.sCamera:viewportMatrix()");
    EXPECT_FALSE(scene.viewportDirty);
    // nil passes the check and changes nothing.
    expectRuns("QXRenderContext.sCamera:setViewport(nil)");
    // The flag was cleared just above, so a setter that marked the viewport on nil would be
    // caught.
    EXPECT_FALSE(scene.viewportDirty);
}

TEST_F(RenderScriptTest, SharedTemporariesComeBackAsTheSameValue)
{
    // Both getters answer through one static, so a changes when b is fetched. The direction (3, 4,
    // 0) has length 5, and what remains is the normalised (0.6, 0.8). A script that needs the
    // earlier value must copy its numbers first.
    expectRuns(
        "local c = QXCamera()\n"
        "c:lookAt(0, 0, 0, 3, 4, 0)\n"
        "local a = c:getDirection()\n"
        "local b = c:getDirectionNorm()\n"
        "assert(rawequal(a, b))");
    EXPECT_FLOAT_EQ(QXCamera::sDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(QXCamera::sDirection.y, 0.8f);
    expectRuns(
        "local c = QXCamera()\n"
        "assert(rawequal(c:viewProjectionMatrix(), QXRenderContext.sCamera:projViewportMatrix()))\n"
        "assert(rawequal(c:getEye(), c:getEye()))");
}

TEST_F(RenderScriptTest, SettingsConvertAndLightDirectionsNormalise)
{
    // A zero vector has no length to divide by; a NaN would fail the comparison with 0.
    expectRuns("QXRenderContext:setLightDirection(0, 0, 0)");
    EXPECT_EQ(QXRenderContext::sLightDir.z, 0.0f);
    expectRuns("QXRenderContext:setLightDirection(0, 0, 2)");
    EXPECT_EQ(QXRenderContext::sLightDir.z, 1.0f);
    expectRuns("QXRenderContext.sUseFogColorBack = 1.9");
    EXPECT_EQ(QXRenderContext::sUseFogColorBack, 1);
    expectRuns(
        "QXRenderer.sDepthDistance1 = '500'\n"
        "assert(QXRenderer.sDepthDistance1 == 500)\n"
        "assert(QXRenderContext.BLEND_MUL == 2 and QXRenderer.sShowRibbon == true)");
    EXPECT_EQ(QXRenderer::sDepthDistance1, 500.0f);
    // A boolean is refused where the string '500' was converted, and the check after it shows that
    // the old value survives the error.
    EXPECT_NE(script.run("QXRenderer.sDepthDistance1 = true").find("invalid type in variable assignment"),
              std::string::npos);
    EXPECT_EQ(QXRenderer::sDepthDistance1, 500.0f);
}

TEST_F(RenderScriptTest, MapsAreOneValueEachAndIgnoreSizesOutsideTheirRange)
{
    expectRuns(
        "local map = QXShadowMap:instance()\n"
        "assert(rawequal(map, QXShadowMap:instance()))\n"
        "assert(not rawequal(QXReflectionMap:instance(), map))\n"
        "map:createTexture(64, 32)");
    QXRenderTexture* texture = QXShadowMap::instance()->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 64);
    // Each pair has one bad side: zero, negative, too large, beyond the range of int, or NaN.
    // Casting the last two kinds to int is undefined in C++, so they must be refused while still
    // doubles. The unchanged pointer shows that the 64 by 32 texture was kept.
    for (const char* sizes : {"0, 16", "16, -1", "4096, 16", "1e300, 16", "0/0, 16", "16, -1e300"}) {
        expectRuns(std::string("QXShadowMap:instance():createTexture(") + sizes + ")");
        EXPECT_EQ(QXShadowMap::instance()->texture, texture) << sizes;
    }
    // getCamera gives the map's own camera, not a copy, so the setter reaches the singleton.
    expectRuns("QXReflectionMap:instance():getCamera():setEye(0, 0, 7)");
    EXPECT_EQ(QXReflectionMap::instance()->camera.eye.z, 7.0f);
}

TEST_F(RenderScriptTest, MapTargetsAreNotOwnedAndReadNilOnceDeleted)
{
    auto target = std::make_unique<QXSprite>();
    auto extras = std::make_unique<QXObjectVector>();
    lua_State* L = script.state();
    // Pushed without a collector, so the unique_ptrs stay the sole owners and Lua never frees
    // these objects.
    tolua_pushusertype(L, target.get(), "QXSprite");
    lua_setglobal(L, "target");
    tolua_pushusertype(L, extras.get(), "QXObjectVector");
    lua_setglobal(L, "extras");
    expectRuns(
        "local map = QXShadowMap:instance()\n"
        "map:setTarget(target)\n"
        "map:setTargetEx(extras)\n"
        "assert(map:getTarget() ~= nil and map:getTargetEx() ~= nil)");
    EXPECT_EQ(QXShadowMap::instance()->getTarget(), target.get());
    // The map still has both targets set at this point; its getters must notice the deletion and
    // not return a dangling pointer.
    target.reset();
    extras.reset();
    expectRuns(
        "target = nil; extras = nil\n"
        "local map = QXShadowMap:instance()\n"
        "assert(map:getTarget() == nil and map:getTargetEx() == nil)");
    expectRuns("QXShadowMap:instance():setTarget(nil)");
}

}  // namespace
