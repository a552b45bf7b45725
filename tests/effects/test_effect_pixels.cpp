// An effect of two billboard systems, one moved by its particle group, drawn
// through the device into a 64 x 64 target and read back: checked by value
// where each quad lands, then against a golden image of the whole target.
// QX_UPDATE_GOLDEN=1 writes the golden image afresh from this build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/QXDisposePool.h"
#include "core/QXXMLTree.h"
#include "display/QXRenderStateStack.h"
#include "display/QXStage.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleGroup.h"
#include "model/QXObj3D.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystemRender.h"
#include "render/QXCamera.h"
#include "render/QXRenderer.h"
#include "render/QXTexture.h"
#include "render/scene/QXDebugBounds.h"
#include "tests/render/device/DeviceTestSupport.h"
#include "tests/support/TestModules.h"

namespace {

const testing::Environment* const sDevice = testing::AddGlobalTestEnvironment(new DeviceEnvironment());

const char* const kGolden = QX_TEST_DATA_DIR "/data/billboard_effect.golden";

// The group "right" moves its members 16 units along x.
const char* const kEffect = R"(<effect>
  <group name="right">
    <offset x="16" y="0" z="0"/>
    <rotate x="0" y="0" z="0"/>
    <scale x="1" y="1" z="1"/>
  </group>
</effect>)";

class EffectPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        registerEffectsModule(testModules());
        QXEffectDefinitions::clear();
        QXCamera& camera = QXCamera::sceneCamera();
        camera.ortho(static_cast<float>(kTargetSize), static_cast<float>(kTargetSize), 1.0f, 1000.0f);
        camera.lookAt(0.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);
        camera.setViewport(nullptr);
    }
    void TearDown() override
    {
        QXEffectDefinitions::clear();
        DeviceTest::TearDown();
    }

    // One still particle of size and colour, at the system's origin.
    void addBillboard(QXEffectSystem& effect, const std::string& group, float x, float y, int size,
                      const QXColor& colour)
    {
        QXParticleSystemRender* system = QXParticleSystemRender::createObj();
        system->mGroupName = group;
        system->setPosition(x, y, 0.0f);
        effect.addParticleSystem(system);
        system->quota = 1;
        system->time_to_live_min = system->time_to_live_max = 100.0f;
        QXParticleEmitter* emitter = QXParticleSystem::createEmitter("point");
        emitter->emission_force = true;
        emitter->particle_width_min = emitter->particle_width_max = size;
        emitter->particle_height_min = emitter->particle_height_max = size;
        emitter->colour_range_start = emitter->colour_range_end = colour;
        emitter->angle_max = 0.0f;
        emitter->velocity_min = emitter->velocity_max = 0.0f;
        system->setEmitter(emitter);
        system->initTotalParticles();
        system->setTexture(makeSolidTexture(0xFFFFFFFF));
        system->mStepTime = QXParticleSystem::kStepTime;
        system->updateParticles(false);
    }

    static uint32_t at(const QXBitmapData& bitmap, int x, int y)
    {
        return bitmap.getPixel(kTargetSize / 2 + x, kTargetSize / 2 - y) & 0xFFFFFF;
    }

    QXRenderStateStack stack;
};

std::string toText(const QXBitmapData& bitmap)
{
    std::string text;
    char cell[8];
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            std::snprintf(cell, sizeof cell, "%06x%c", bitmap.getPixel(x, y) & 0xFFFFFF,
                          x + 1 < kTargetSize ? ' ' : '\n');
            text += cell;
        }
    }
    return text;
}

bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (da > 8 || da < -8)
            return false;
    }
    return true;
}

}  // namespace

TEST_F(EffectPixelTest, TwoBillboardSystemsOfAnEffectMatchTheGoldenImage)
{
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    effect->setResUrl("fx/pixels.effect");
    QXXMLTree doc;
    doc.loadText(kEffect);
    effect->loadXML(&doc);
    ASSERT_EQ(effect->getParticleGroupCount(), 1);
    addBillboard(*effect, "", -16.0f, 0.0f, 12, QXColor(1.0f, 0.0f, 0.0f, 1.0f));
    addBillboard(*effect, "right", 0.0f, 8.0f, 8, QXColor(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_NE(effect->getParticle(1)->getExternalMatrix(), nullptr);

    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    stack.reset();
    effect->render(&stack);
    const QXBitmapData shot = readBack(target);

    // The red quad 12 wide round (-16, 0), the green one 8 wide round the
    // group's (16, 8); nothing between them.
    EXPECT_EQ(at(shot, -16, 0), 0xFF0000u);
    EXPECT_EQ(at(shot, -11, 5), 0xFF0000u);
    EXPECT_EQ(at(shot, -24, 0), 0x000000u);
    EXPECT_EQ(at(shot, 16, 8), 0x00FF00u);
    EXPECT_EQ(at(shot, 16, 0), 0x000000u);
    EXPECT_EQ(at(shot, 0, 8), 0x000000u);
    EXPECT_EQ(at(shot, 0, 0), 0x000000u);

    const std::string text = toText(shot);
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        std::ofstream(kGolden) << text;
        return;
    }
    std::ifstream in(kGolden);
    ASSERT_TRUE(in) << "no golden image at " << kGolden;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream want(golden.str()), got(text);
    int differing = 0, cells = 0;
    std::string a, b;
    while (want >> a && got >> b) {
        ++cells;
        differing +=
            !near(static_cast<uint32_t>(std::stoul(a, nullptr, 16)), static_cast<uint32_t>(std::stoul(b, nullptr, 16)));
    }
    EXPECT_EQ(cells, kTargetSize * kTargetSize);
    EXPECT_LE(differing, kTargetSize * kTargetSize / 100);

    // Each repeat offset draws the billboards once more, moved by it.
    effect->repeatOffsets.push_back(QXVector3(0.0f, -20.0f, 0.0f));
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    stack.reset();
    effect->render(&stack);
    const QXBitmapData repeated = readBack(target);
    EXPECT_EQ(at(repeated, -16, 0), 0xFF0000u);
    EXPECT_EQ(at(repeated, -16, -20), 0xFF0000u);
    EXPECT_EQ(at(repeated, 16, -12), 0x00FF00u);
    EXPECT_EQ(at(repeated, 0, -20), 0x000000u);
    effect->repeatOffsets.clear();

    // A masked effect draws nothing outside mask drawing.
    effect->setDrawingMask(true);
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    stack.reset();
    effect->render(&stack);
    const QXBitmapData masked = readBack(target);
    EXPECT_EQ(at(masked, -16, 0), 0x000000u);
    EXPECT_EQ(at(masked, 16, 8), 0x000000u);
}

namespace {

// Outlines are as wide in pixels as the stage says: a stage of the target's
// size makes a pixel of the target a pixel of the line.
class BoundsPixelTest : public EffectPixelTest {
protected:
    void SetUp() override
    {
        EffectPixelTest::SetUp();
        stage.setWidth(static_cast<float>(kTargetSize));
        stage.setHeight(static_cast<float>(kTargetSize));
    }
    void TearDown() override
    {
        QXRenderer::sShowBounds = false;
        // Disposed systems give back their device buffers while the device
        // is still there.
        QXDisposePool::instance()->deleteCurrent();
        EffectPixelTest::TearDown();
    }

    QXBitmapData drawn(QXDisplayObject& root)
    {
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        stack.reset();
        root.render(&stack);
        return readBack(target);
    }

    QXStage stage;
};

// White at alpha 0.5 over black. A particle box is flat, so its bottom and
// top outlines coincide and each edge is drawn twice: 1 - 0.5 x 0.5 = 0.75.
bool isOutline(uint32_t colour)
{
    return near(colour, 0xBFBFBFu);
}

}  // namespace

// A red 12-pixel particle at (-16, 0): its box spans -22..-10 by -6..6, and
// the outline's two-pixel line runs along each edge, half outside the quad.
TEST_F(BoundsPixelTest, ShownBoundsOutlineTheParticlesOfAFlaggedSystemOrOfItsEffect)
{
    struct Case {
        const char* name;
        bool showBounds;
        bool systemFlag;
        bool effectFlag;
        bool outlined;
    };
    const Case cases[] = {
        {"switch and system flag", true, true, false, true}, {"switch and effect flag", true, false, true, true},
        {"switch and both flags", true, true, true, true},   {"switch without flags", true, false, false, false},
        {"flags without switch", false, true, true, false},
    };
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    addBillboard(*effect, "", -16.0f, 0.0f, 12, QXColor(1.0f, 0.0f, 0.0f, 1.0f));
    QXParticleSystem* system = effect->getParticle(0);
    ASSERT_NE(system, nullptr);
    ASSERT_FALSE(system->axisBox.empty);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QXRenderer::sShowBounds = c.showBounds;
        system->setShowBounds(c.systemFlag);
        effect->setShowBounds(c.effectFlag);
        const QXBitmapData shot = drawn(*effect);
        // Just outside the quad on each side: the line, or nothing.
        const int outside[4][2] = {{-23, 0}, {-10, 0}, {-16, 7}, {-16, -6}};
        for (const auto& p : outside) {
            const uint32_t colour = at(shot, p[0], p[1]);
            if (c.outlined)
                EXPECT_TRUE(isOutline(colour)) << std::hex << colour << " at " << std::dec << p[0] << "," << p[1];
            else
                EXPECT_EQ(colour, 0u) << std::hex << colour << " at " << std::dec << p[0] << "," << p[1];
        }
        // The particle itself stays red inside the outline, and nothing is
        // drawn away from the box.
        EXPECT_EQ(at(shot, -16, 0), 0xFF0000u);
        EXPECT_EQ(at(shot, -26, 0), 0u);
        EXPECT_EQ(at(shot, -16, 10), 0u);
        EXPECT_EQ(at(shot, 10, 10), 0u);
    }
    effect->dispose();
}

// Only an effect lends its flag: a plain 3D parent with the flag set does not.
TEST_F(BoundsPixelTest, AFlaggedParentThatIsNoEffectLeavesItsSystemsUnoutlined)
{
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    addBillboard(*effect, "", -16.0f, 0.0f, 12, QXColor(1.0f, 0.0f, 0.0f, 1.0f));
    QXParticleSystem* system = effect->getParticle(0);
    ASSERT_NE(system, nullptr);
    std::unique_ptr<QXObj3D> holder(QXObj3D::createObj());
    effect->removeChild(system);
    holder->addChild(system);
    QXRenderer::sShowBounds = true;
    holder->setShowBounds(true);

    QXBitmapData shot = drawn(*holder);
    EXPECT_EQ(at(shot, -16, 0), 0xFF0000u) << "the particle is drawn";
    EXPECT_EQ(at(shot, -23, 0), 0u);
    EXPECT_EQ(QXDebugBounds::segmentCount(system), 0);

    system->setShowBounds(true);
    shot = drawn(*holder);
    EXPECT_TRUE(isOutline(at(shot, -23, 0))) << std::hex << at(shot, -23, 0);
    holder->dispose();
}

// The shape lives from the first outline until the system is disposed, by
// itself or with its effect; no shape outlives its system.
TEST_F(BoundsPixelTest, DisposingASystemOrItsEffectRemovesTheOutlineShape)
{
    QXRenderer::sShowBounds = true;
    std::unique_ptr<QXEffectSystem> effect(QXEffectSystem::createObj());
    addBillboard(*effect, "", -16.0f, 0.0f, 12, QXColor(1.0f, 0.0f, 0.0f, 1.0f));
    addBillboard(*effect, "", 16.0f, 0.0f, 8, QXColor(0.0f, 1.0f, 0.0f, 1.0f));
    QXParticleSystem* first = effect->getParticle(0);
    QXParticleSystem* second = effect->getParticle(1);
    const int before = QXDebugBounds::shapeCount();
    effect->setShowBounds(true);
    drawn(*effect);
    drawn(*effect);
    EXPECT_EQ(QXDebugBounds::shapeCount(), before + 2) << "one shape a system, made once";
    EXPECT_EQ(QXDebugBounds::segmentCount(first), 12);
    EXPECT_EQ(QXDebugBounds::segmentCount(second), 12);

    effect->delParticleSystem(first);
    EXPECT_EQ(QXDebugBounds::shapeCount(), before + 1);
    EXPECT_EQ(QXDebugBounds::segmentCount(first), 0);

    effect->dispose();
    EXPECT_EQ(QXDebugBounds::shapeCount(), before);
    EXPECT_EQ(QXDebugBounds::segmentCount(second), 0);
}
