// Billboard systems drawn through the device into a 64 x 64 target and read
// back: where the quads land, one draw call per system, the three blend
// kinds, and streaks stretched along their velocity.
#include <cmath>
#include <memory>

#include "display/QXRenderStateStack.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystemRender.h"
#include "render/QXCamera.h"
#include "render/QXTexture.h"
#include "tests/particles/ParticleTestSupport.h"
#include "tests/render/device/DeviceTestSupport.h"

namespace {

const testing::Environment* const sDevice = testing::AddGlobalTestEnvironment(new DeviceEnvironment());

// Looking down the z axis, one world unit to a pixel, +y up on screen.
void topDownCamera()
{
    QXCamera& camera = QXCamera::sceneCamera();
    camera.ortho(static_cast<float>(kTargetSize), static_cast<float>(kTargetSize), 1.0f, 1000.0f);
    camera.lookAt(0.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, &QXVector3::Y_AXIS);
    camera.setViewport(nullptr);
}

class ParticleDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        registerParticlesModule(testModules());
        topDownCamera();
    }

    // One particle of the given size and colour at the origin, still unless
    // a velocity is given.
    std::unique_ptr<QXParticleSystemRender> makeSystem(float width, float height, const QXColor& colour,
                                                       const QXVector3& velocity = QXVector3())
    {
        std::unique_ptr<QXParticleSystemRender> system(QXParticleSystemRender::createObj());
        system->quota = 1;
        system->time_to_live_min = system->time_to_live_max = 100.0f;
        QXParticleEmitter* emitter = QXParticleSystem::createEmitter("point");
        emitter->emission_force = true;
        emitter->particle_width_min = emitter->particle_width_max = static_cast<int>(width);
        emitter->particle_height_min = emitter->particle_height_max = static_cast<int>(height);
        emitter->colour_range_start = emitter->colour_range_end = colour;
        emitter->angle_max = 0.0f;
        const float speed = velocity.length();
        emitter->velocity_min = emitter->velocity_max = speed;
        emitter->direction = speed > 0.0f ? velocity : QXVector3(0.0f, 0.0f, 1.0f);
        system->setEmitter(emitter);
        system->initTotalParticles();
        system->setTexture(makeSolidTexture(0xFFFFFFFF));
        system->mStepTime = QXParticleSystem::kStepTime;
        system->updateParticles(false);
        return system;
    }

    QXBitmapData draw(QXParticleSystemRender& system, float background = 0.0f)
    {
        ctx()->clear(background, background, background, 1, 1, 0, 0xFFFF);
        stack.reset();
        system.render(&stack);
        return readBack(target);
    }

    // Pixel at x, y of the target with +y up from its centre.
    static uint32_t at(const QXBitmapData& bitmap, int x, int y)
    {
        return bitmap.getPixel(kTargetSize / 2 + x, kTargetSize / 2 - y) & 0xFFFFFF;
    }

    QXRenderStateStack stack;
};

}  // namespace

TEST_F(ParticleDrawTest, BillboardFillsItsBoxWithOneDrawCall)
{
    auto system = makeSystem(20.0f, 10.0f, QXColor(1.0f, 0.5f, 0.0f, 1.0f));
    const QXBitmapData image = draw(*system);
    EXPECT_EQ(stack.drawCalls, 1);
    EXPECT_EQ(stack.triangles, 2);
    for (int y = -12; y <= 12; ++y) {
        for (int x = -14; x <= 14; ++x) {
            const bool inside = x > -9 && x < 9 && y > -4 && y < 4;
            const bool outside = x < -11 || x > 11 || y < -6 || y > 6;
            const uint32_t pixel = at(image, x, y);
            if (inside) {
                EXPECT_EQ(pixel, 0xFF8000u) << x << "," << y;
            } else if (outside) {
                EXPECT_EQ(pixel, 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(ParticleDrawTest, NothingWithoutTextureOrAboveTheQuota)
{
    auto system = makeSystem(20.0f, 20.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
    system->quota = 31;
    EXPECT_EQ(at(draw(*system), 0, 0), 0u);
    EXPECT_EQ(stack.drawCalls, 0);
    system->quota = 1;
    system->setTexture(nullptr);
    EXPECT_EQ(at(draw(*system), 0, 0), 0u);
    EXPECT_EQ(stack.drawCalls, 0);
}

TEST_F(ParticleDrawTest, AlphaAdditiveAndMultiplyGiveThreeImages)
{
    auto system = makeSystem(20.0f, 20.0f, QXColor(0.2f, 0.6f, 1.0f, 0.5f));
    uint32_t pixels[3];
    for (int kind = 0; kind < 3; ++kind) {
        system->mBlendAdditive = kind == 1;
        system->mBlendMultiply = kind == 2;
        pixels[kind] = at(draw(*system, 0.5f), 0, 0);
        EXPECT_EQ(stack.drawCalls, 1);
    }
    EXPECT_NE(pixels[0], pixels[1]);
    EXPECT_NE(pixels[1], pixels[2]);
    EXPECT_NE(pixels[0], pixels[2]);
    // Additive blending only brightens the grey it lands on.
    const uint32_t grey = at(draw(*system, 0.5f), 20, 20);
    for (int shift : {0, 8, 16})
        EXPECT_GE((pixels[1] >> shift) & 0xFF, (grey >> shift) & 0xFF);
}

TEST_F(ParticleDrawTest, StreakAlignsWithItsVelocity)
{
    auto system = makeSystem(4.0f, 30.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f), QXVector3(30.0f, 0.0f, 0.0f));
    system->rotate_direction = true;
    system->mStepTime = QXParticleSystem::kStepTime;
    system->updateParticles(false);
    const QXVector3 p = system->getParticle(0)->position;
    const int px = static_cast<int>(p.x);
    const QXBitmapData image = draw(*system);
    EXPECT_EQ(stack.drawCalls, 1);
    EXPECT_EQ(at(image, px + 10, 0), 0xFFFFFFu);
    EXPECT_EQ(at(image, px - 10, 0), 0xFFFFFFu);
    EXPECT_EQ(at(image, px, 8), 0u);
    EXPECT_EQ(at(image, px, -8), 0u);
}

TEST_F(ParticleDrawTest, StepsHandTheirQuadsToTheDeviceBeforeTheFrameIsDrawn)
{
    // Two systems stepped, then drawn into one picture: each draw shows the
    // quads of the last step of its own system, moved since the step before.
    auto left = makeSystem(6.0f, 6.0f, QXColor(1.0f, 0.0f, 0.0f, 1.0f), QXVector3(-150.0f, 0.0f, 0.0f));
    auto up = makeSystem(6.0f, 6.0f, QXColor(0.0f, 0.0f, 1.0f, 1.0f), QXVector3(0.0f, 150.0f, 0.0f));
    EXPECT_TRUE(left->hasGPU());
    EXPECT_TRUE(up->hasGPU());
    for (int step = 0; step < 3; ++step) {
        for (QXParticleSystemRender* system : {left.get(), up.get()}) {
            system->mStepTime = QXParticleSystem::kStepTime;
            system->updateParticles(false);
        }
        const QXVector3 a = left->getParticle(0)->position;
        const QXVector3 b = up->getParticle(0)->position;
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        stack.reset();
        left->render(&stack);
        up->render(&stack);
        const QXBitmapData image = readBack(target);
        EXPECT_EQ(stack.drawCalls, 2);
        const int ax = static_cast<int>(std::lround(a.x)), ay = static_cast<int>(std::lround(a.y));
        const int bx = static_cast<int>(std::lround(b.x)), by = static_cast<int>(std::lround(b.y));
        EXPECT_LE(ax, -10) << step;
        EXPECT_GE(by, 10) << step;
        EXPECT_EQ(at(image, ax, ay), 0xFF0000u) << step;
        EXPECT_EQ(at(image, bx, by), 0x0000FFu) << step;
        // Where the quads were a step ago (5 units back) nothing is left.
        EXPECT_EQ(at(image, ax + 5, ay), 0u) << step;
        EXPECT_EQ(at(image, bx, by - 5), 0u) << step;
    }
}

TEST_F(ParticleDrawTest, ASystemWithoutTextureMakesNoBuffersWhenItSteps)
{
    auto system = makeSystem(6.0f, 6.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
    system->releaseGPU();
    system->setTexture(nullptr);
    system->mStepTime = QXParticleSystem::kStepTime;
    system->updateParticles(false);
    EXPECT_EQ(system->getLiveCount(), 1);
    EXPECT_FALSE(system->hasGPU());
}
