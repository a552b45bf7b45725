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

#include "core/QXXMLTree.h"
#include "display/QXRenderStateStack.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleGroup.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystemRender.h"
#include "render/QXCamera.h"
#include "render/QXTexture.h"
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

    // A masked effect draws nothing outside mask drawing.
    effect->setDrawingMask(true);
    ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
    stack.reset();
    effect->render(&stack);
    const QXBitmapData masked = readBack(target);
    EXPECT_EQ(at(masked, -16, 0), 0x000000u);
    EXPECT_EQ(at(masked, 16, 8), 0x000000u);
}
