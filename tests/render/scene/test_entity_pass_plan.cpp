// Which passes an entity draw runs in each image: the shadow map, the
// reflection, the depth image, the glow layer and the normal frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/QXCamera.h"
#include "render/QXRenderer.h"
#include "render/scene/QXEntityPassPlan.h"

namespace {

// The plan as a word per pass that runs, in the order they run.
std::string describe(const QXEntityPassPlan& plan)
{
    // The number is the plan's drawCalls, not a count of the passes: "1 glow ghost edge lit" is
    // one draw call with four passes, and "1" alone is an entity that counts as drawn but runs no
    // pass.
    std::string text = std::to_string(plan.drawCalls);
    const std::pair<bool, const char*> parts[] = {
        {plan.shadowMap, " shadowMap"},
        {plan.reflection, " reflection"},
        {plan.depth, " depth"},
        {plan.glowRecord, " glow"},
        {plan.requestShadowUpdate, " update"},
        {plan.projectedShadow, " projected"},
        {plan.ghost, " ghost"},
        {plan.edge, " edge"},
        {plan.lit, " lit"},
    };
    for (const auto& part : parts)
        if (part.first)
            text += part.second;
    return text;
}

// One row of the table: entity changes the input, renderer sets the static switches, and plan is
// the exact text that describe() must return. A missing, extra or misplaced pass therefore fails
// the row.
struct PlanCase {
    const char* name;
    std::function<void(QXEntityPassInput&)> entity;
    std::function<void()> renderer;
    const char* plan;
};

class EntityPassPlanTest : public testing::Test {
protected:
    // Leaves the static switches at their defaults for the next test, which matters because there
    // is no SetUp to do it.
    void TearDown() override { reset(); }
    // Also called before each row of the table, so a switch set by one row cannot leak into the
    // next. A row may set any switch listed here; one that is not listed would have to be added.
    static void reset()
    {
        QXRenderer::sDrawingMask = QXRenderer::sOpenShadowMap = QXRenderer::sOpenReflectionMap = false;
        QXRenderer::sShadowMapPass = QXRenderer::sReflectionPass = QXRenderer::sDepthPass = false;
        QXRenderer::sGlowPass = false;
        // The one switch here that is on by default. Rows that need projected shadows turn it off
        // themselves.
        QXRenderer::sSimpleShadow = true;
        QXRenderer::sSimpleEdge = false;
        // The UI pass is kept by the camera rather than the renderer, so it needs its own call.
        QXCamera::setUIPass(false);
    }
};

}  // namespace

TEST_F(EntityPassPlanTest, EachImageRunsItsOwnPassesOnly)
{
    const auto none = [] {};
    // Both switches are needed: the "map off" row sets only the pass and expects "0".
    const auto shadowMapPass = [] {
        QXRenderer::sOpenShadowMap = true;
        QXRenderer::sShadowMapPass = true;
    };
    const PlanCase cases[] = {
        {"normal frame, defaults", [](QXEntityPassInput&) {}, none, "1 lit"},
        {"not ready", [](QXEntityPassInput& e) { e.ready = false; }, none, "0"},
        {"every effect", [](QXEntityPassInput& e) { e.showGlow = e.showGhost = e.showEdge = e.showShadow = true; },
         none, "1 glow ghost edge lit"},
        {"outline pass off under simple edges", [](QXEntityPassInput& e) { e.showEdge = true; },
         [] { QXRenderer::sSimpleEdge = true; }, "1 lit"},
        {"no body", [](QXEntityPassInput& e) { e.drawBody = false; }, none, "1"},
        {"shadow caster asks for a map update", [](QXEntityPassInput& e) { e.showShadow = true; },
         [] { QXRenderer::sOpenShadowMap = true; }, "1 update lit"},
        {"a character's part asks for none under simple shadows",
         [](QXEntityPassInput& e) { e.showShadow = e.parentIsEntity = true; },
         [] { QXRenderer::sOpenShadowMap = true; }, "1 lit"},
        {"projected shadow of a part without simple shadows",
         [](QXEntityPassInput& e) { e.showShadow = e.parentIsEntity = true; },
         [] { QXRenderer::sSimpleShadow = false; }, "1 projected lit"},
        {"no projected shadow while the map is on",
         [](QXEntityPassInput& e) { e.showShadow = e.parentIsEntity = true; },
         [] {
             // With simple shadows off, a part may ask for a map update, which it does not do in
             // the simple shadows row above. The open map also replaces the projected shadow, so
             // "projected" gives way to "update".
             QXRenderer::sSimpleShadow = false;
             QXRenderer::sOpenShadowMap = true;
         },
         "1 update lit"},
        {"projected shadow in the UI pass even with the map",
         [](QXEntityPassInput& e) { e.showShadow = e.parentIsEntity = true; },
         [] {
             // The same switches as in the row before, plus the UI pass. The projected shadow
             // comes back, and the update request stays beside it.
             QXRenderer::sSimpleShadow = false;
             QXRenderer::sOpenShadowMap = true;
             QXCamera::setUIPass(true);
         },
         "1 update projected lit"},
        {"shadow map pass", [](QXEntityPassInput& e) { e.showShadow = e.showGlow = true; }, shadowMapPass,
         "1 shadowMap"},
        {"shadow map pass, alpha 0.4 counts but draws nothing",
         [](QXEntityPassInput& e) {
             e.showShadow = true;
             // This row and the next lie on either side of the alpha limit for casting. At 0.4 the
             // pass is dropped, but drawCalls remains 1, unlike the row without a shadow, which
             // gives "0".
             e.alpha = 0.4f;
         },
         shadowMapPass, "1"},
        {"shadow map pass, alpha 0.5",
         [](QXEntityPassInput& e) {
             e.showShadow = true;
             // The limit lies above 0.4 and no higher than 0.5, so an entity at exactly half alpha
             // still casts.
             e.alpha = 0.5f;
         },
         shadowMapPass, "1 shadowMap"},
        {"shadow map pass, no shadow", [](QXEntityPassInput&) {}, shadowMapPass, "0"},
        {"shadow map pass, map off", [](QXEntityPassInput& e) { e.showShadow = true; },
         [] { QXRenderer::sShadowMapPass = true; }, "0"},
        {"reflection of an avatar's part", [](QXEntityPassInput& e) { e.parentIsAvatar = true; },
         [] { QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionPass = true; }, "1 reflection"},
        {"reflection of an entity that asks for one", [](QXEntityPassInput& e) { e.openReflection = true; },
         [] { QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionPass = true; }, "1 reflection"},
        {"no reflection otherwise", [](QXEntityPassInput&) {},
         [] { QXRenderer::sOpenReflectionMap = QXRenderer::sReflectionPass = true; }, "0"},
        {"depth image", [](QXEntityPassInput& e) { e.showGlow = e.showEdge = true; },
         [] { QXRenderer::sDepthPass = true; }, "1 depth"},
        {"glow layer skips glowing entities", [](QXEntityPassInput& e) { e.showGlow = true; },
         [] { QXRenderer::sGlowPass = true; }, "0"},
        {"glow layer skips parts", [](QXEntityPassInput& e) { e.parentIsEntity = true; },
         [] { QXRenderer::sGlowPass = true; }, "0"},
        {"glow layer draws the others as the normal frame", [](QXEntityPassInput& e) { e.showEdge = true; },
         [] { QXRenderer::sGlowPass = true; }, "1 edge lit"},
        {"mask drawing skips free entities", [](QXEntityPassInput&) {}, [] { QXRenderer::sDrawingMask = true; }, "0"},
        {"mask drawing draws particle entities", [](QXEntityPassInput& e) { e.parentIsParticleSystem = true; },
         [] { QXRenderer::sDrawingMask = true; }, "1 lit"},
    };
    for (const PlanCase& c : cases) {
        reset();
        QXEntityPassInput entity;
        // Set before the row's own changes, so that the "not ready" row can turn it off again.
        entity.ready = true;
        c.entity(entity);
        // The switches must be set before make() runs, because the plan depends on these statics
        // as well as on the entity it is given.
        c.renderer();
        // The row's name is added to the message, since all rows fail on this same line.
        EXPECT_EQ(describe(QXEntityPassPlan::make(entity)), c.plan) << c.name;
    }
}

TEST_F(EntityPassPlanTest, OnlyOutlinedEntitiesWriteTheirFullAlphaIntoTheMaps)
{
    QXEntityPassInput entity;
    entity.alpha = 0.8f;
    // Without an outline the alpha is halved, 0.8 to 0.4; with showEdge set, the same entity keeps
    // its 0.8.
    EXPECT_FLOAT_EQ(QXEntityPassPlan::passAlpha(entity), 0.4f);
    entity.showEdge = true;
    EXPECT_FLOAT_EQ(QXEntityPassPlan::passAlpha(entity), 0.8f);
}
