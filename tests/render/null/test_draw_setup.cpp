// A draw set up like the one before it sends nothing again; anything that
// changed the states it covers since, or may change them before the draw,
// makes it set them all again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/QXMatrix3D.h"
#include "render/QXBitmapData.h"
#include "render/QXDrawSetup.h"
#include "render/QXIndexBuffer.h"
#include "render/QXProgramCache.h"
#include "render/QXRenderContext.h"
#include "render/QXTexture.h"
#include "render/null/NullContext.h"

namespace {

// Both tests repeat this set-up. BLEND_ADD comes out as source factor BLEND_SRC_ALPHA and
// destination factor BLEND_ONE, which the second test reads back from the device.
QXProgram* addSetUp()
{
    return setupDraw(700, QXRenderContext::BLEND_ADD, QXContext::CULL_CW, false, false, false, false, false);
}

class DrawSetupTest : public testing::Test {
protected:
    // The process-wide cache holds programs made on this test's device. This body runs before the
    // fixture's members are destroyed, so they are disposed while the device still exists, and the
    // next test starts with none of them.
    void TearDown() override { QXProgramCache::instance()->dispose(); }

    // setupDraw is given no device: constructing this one makes it QXContext::instance.
    NullContext device{16, 16};
};

}  // namespace

TEST_F(DrawSetupTest, TheSameSetUpAgainSendsNothing)
{
    QXProgram* program = addSetUp();
    ASSERT_NE(program, nullptr);
    // Read after the first set-up, whose own calls must not count; the second then has to leave
    // the number as it is.
    const int calls = device.stats().stateCalls;
    EXPECT_EQ(addSetUp(), program);
    EXPECT_EQ(device.stats().stateCalls, calls);
    // Only the blend kind differs, which is enough to send states again: the destination factor
    // goes from BLEND_ONE to BLEND_INV_SRC_ALPHA.
    setupDraw(700, QXRenderContext::BLEND_NORMAL, QXContext::CULL_CW, false, false, false, false, false);
    EXPECT_GT(device.stats().stateCalls, calls) << "another blend kind";
    EXPECT_EQ(device.state().blendDestination, QXContext::BLEND_INV_SRC_ALPHA);
}

// Each case does something between two identical set-ups; after the second
// the device must hold the set-up's states and its program.
TEST_F(DrawSetupTest, WhatHappensBetweenTwoSetUpsMakesTheSecondSetThemAgain)
{
    QXBitmapData pixels(2, 2);
    std::unique_ptr<QXTexture> texture(device.createTexture(2, 2, 0, false, false, &pixels));
    std::unique_ptr<QXIndexBuffer> indices(device.createIndexBuffer(6));
    QXMatrix3D identity;
    const float white[4] = {1, 1, 1, 1};
    struct Case {
        std::string name;
        std::function<void()> between;
    };
    // The states set here differ from what addSetUp leaves, so a second set-up wrongly skipped
    // would show in the checks below: CULL_NONE, for instance, would stay instead of CULL_CW.
    const Case cases[] = {
        {"a blend set directly", [&] { device.setBlendMode(QXContext::BLEND_ONE, QXContext::BLEND_ZERO); }},
        {"a cull set directly", [&] { device.setCullMode(QXContext::CULL_NONE); }},
        {"a depth test set directly", [&] { device.setDepthTest(true, QXContext::COMPARE_LESS); }},
        {"a depth bias set directly", [&] { device.setDepthBias(1.0f, -0.5f); }},
        {"stencil operations set directly",
         [&] {
             device.setStencilOps(3, QXContext::COMPARE_EQUAL, QXContext::STENCIL_INCR_WRAP, QXContext::STENCIL_KEEP,
                                  QXContext::STENCIL_KEEP);
         }},
        {"no program bound", [&] { device.setProgram(nullptr); }},
        {"a device reset", [&] { device.resetDevice(); }},
        {"the programs disposed", [&] { QXProgramCache::instance()->dispose(); }},
        // The queue draws under its own set-up before whatever comes next.
        {"an image queued",
         [&] {
             // The image only waits here. An ASSERT that fails inside a lambda leaves the lambda,
             // not the test.
             ASSERT_TRUE(
                 device.queueImage(texture.get(), QXRenderContext::BLEND_NORMAL, identity, white, false, false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSetUp();
        c.between();
        // Both counters are read after the interruption, so a program or draw added below comes
        // from the second set-up or the draw after it.
        const int programs = device.stats().programsCreated;
        const int draws = device.stats().draws;
        QXProgram* program = addSetUp();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program, QXProgramCache::instance()->getProgram(700));
        if (c.name == "the programs disposed") {
            EXPECT_EQ(device.stats().programsCreated, programs + 1);
        }
        device.drawIndexed(indices.get(), 0, -1);
        // Two draws for the queued image: its own, made before the second set-up's states go out,
        // and the one above.
        EXPECT_EQ(device.stats().draws, draws + (c.name == "an image queued" ? 2 : 1));
        const NullDeviceState& state = device.state();
        EXPECT_TRUE(state.programBound);
        EXPECT_TRUE(state.blending);
        EXPECT_EQ(state.blendSource, QXContext::BLEND_SRC_ALPHA);
        EXPECT_EQ(state.blendDestination, QXContext::BLEND_ONE);
        EXPECT_EQ(state.cullMode, QXContext::CULL_CW);
        EXPECT_FALSE(state.depthWrite);
        EXPECT_EQ(state.depthCompare, QXContext::COMPARE_ALWAYS);
        EXPECT_EQ(state.depthBias, 0.0f);
        EXPECT_EQ(state.stencilCompare, QXContext::COMPARE_ALWAYS);
        EXPECT_EQ(state.stencilPass, QXContext::STENCIL_KEEP);
    }
    texture->dispose();
}
