// Billboard systems drawn through the device into a 64 x 64 target and read
// back: where the quads land, one draw call per system, the three blend
// kinds, streaks stretched along their velocity, repeat offsets, and the
// long recordings replayed from their shared buffers.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "assets/QXStepLoader.h"
#include "display/QXDisplayContainer.h"
#include "display/QXRenderStateStack.h"
#include "particles/QXBoxEmitter.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleQuadBuffers.h"
#include "particles/QXParticleRenderTemplete.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTempleteCache.h"
#include "render/QXCamera.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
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

// The scene camera's view test takes the system's bound box, also while its
// box is empty: a system measures its box only while its first particles can
// live (from its delay on, for the two lives together), and an unmeasured
// box leaves the bound box it had (none yet: a point at the origin).
TEST_F(ParticleDrawTest, TheViewTestTakesTheBoundBoxAlsoWhileTheBoxIsEmpty)
{
    struct Case {
        const char* name;
        float looksAt;   // the camera, on x
        float standsAt;  // the particle, on x
        bool measured;   // the box grows in the step
        int drawCalls;
    };
    const Case cases[] = {
        {"measured, in view", 0.0f, 0.0f, true, 1},
        {"measured, out of view", 1000.0f, 0.0f, true, 0},
        {"unmeasured, the origin in view", 0.0f, 0.0f, false, 1},
        {"unmeasured, the particle in view but not the origin", 1000.0f, 1000.0f, false, 0},
    };
    for (const Case& c : cases) {
        auto system = makeSystem(8.0f, 8.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
        *system->emitter->getPosition() = QXVector3(c.standsAt, 0.0f, 0.0f);
        system->initTotalParticles();
        // Far past the time the box grows in.
        system->delayTime = c.measured ? 0.0f : -1000.0f;
        system->mStepTime = QXParticleSystem::kStepTime;
        system->updateParticles(false);
        ASSERT_EQ(system->getLiveCount(), 1) << c.name;
        ASSERT_EQ(system->getAxisBox().empty, !c.measured) << c.name;
        QXCamera::sceneCamera().lookAt(c.looksAt, 0.0f, 500.0f, c.looksAt, 0.0f, 0.0f, &QXVector3::Y_AXIS);
        const QXBitmapData image = draw(*system);
        EXPECT_EQ(stack.drawCalls, c.drawCalls) << c.name;
        EXPECT_EQ(at(image, 0, 0), c.drawCalls ? 0xFFFFFFu : 0u) << c.name;
    }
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

TEST_F(ParticleDrawTest, RepeatOffsetsOfTheHolderDrawTheQuadsAgainInOneDrawCall)
{
    auto system = makeSystem(6.0f, 6.0f, QXColor(0.0f, 1.0f, 0.0f, 1.0f));
    QXDisplayContainer holder;
    holder.addChild(system.get());
    const std::vector<QXVector3> offsets = {QXVector3(20.0f, 0.0f, 0.0f), QXVector3(-16.0f, 12.0f, 0.0f)};
    system->setRepeatOffsets(&offsets);
    QXBitmapData image = draw(*system);
    EXPECT_EQ(stack.drawCalls, 1);
    EXPECT_EQ(stack.triangles, 6);
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {20, 0}, {-16, 12}})
        EXPECT_EQ(at(image, x, y), 0x00FF00u) << x << "," << y;
    EXPECT_EQ(at(image, 10, 0), 0u);

    // Out of the holder the offsets are no longer its to give.
    holder.removeChild(system.get(), false);
    image = draw(*system);
    EXPECT_EQ(stack.triangles, 2);
    EXPECT_EQ(at(image, 0, 0), 0x00FF00u);
    EXPECT_EQ(at(image, 20, 0), 0u);
}

// While the device defers uploads, what a system draws with and what is not
// on the device yet (its own buffers, its texture, or the buffers of the
// recording it replays) is queued for the upload steps instead of uploaded
// in the middle of the frame: the system shows from the frame after.
TEST_F(ParticleDrawTest, DeferredUploadsQueueWhatIsMissingAndShowOnceItIsUploaded)
{
    QXParticleTempleteCache::instance().clear();
    QXStepLoader loader;
    const std::string text =
        "<particle><quota>1</quota><texture>spark.png</texture><local_space>1</local_space>"
        "<billboard_type>1</billboard_type><center_point>0.5,0.5</center_point>"
        "<time_to_live_min>1</time_to_live_min><time_to_live_max>1</time_to_live_max>"
        "<durationTime>1</durationTime><emitter type=\"point\"><direction>0,0,1</direction>"
        "<emission_force>1</emission_force><particle_width_min>6</particle_width_min>"
        "<particle_width_max>6</particle_width_max><equal_width_height>1</equal_width_height>"
        "<colour_range_start>1,1,1,1</colour_range_start><colour_range_end>1,1,1,1</colour_range_end>"
        "</emitter></particle>";
    auto doc = particles_test::parse(text);
    std::unique_ptr<QXParticleSystemRender> master(QXParticleSystemRender::createObj());
    master->setResUrl("fx/deferred.particle");
    master->loadXML(doc.get());
    while (loader.loadStep()) {
    }
    ASSERT_EQ(master->getTemplete()->getState(), QXParticleTemplete::FINISHED);

    enum Missing { SYSTEM_BUFFERS, SHARED_BUFFERS, TEXTURE, RECORDING_BUFFERS };
    struct Case {
        const char* name;
        Missing missing;
    };
    const bool deferring = QXContext::frameEnded;
    QXFreeGPUManager* manager = QXFreeGPUManager::instance();
    for (const Case& c : {Case{"the system's buffers", SYSTEM_BUFFERS},
                          Case{"the corners and indices all systems share", SHARED_BUFFERS},
                          Case{"the texture", TEXTURE}, Case{"the recording's buffers", RECORDING_BUFFERS}}) {
        QXContext::frameEnded = false;
        std::unique_ptr<QXParticleSystemRender> system;
        QXObject* queued = nullptr;
        if (c.missing == RECORDING_BUFFERS) {
            system.reset(QXParticleSystemRender::createObj());
            system->setResUrl("fx/deferred.particle");
            system->loadXML(doc.get());
            system->setTexture(makeSolidTexture(0xFFFFFFFF));
            system->mElapsed = 0.1f;
            system->updateParticles(false);
            ASSERT_EQ(system->getLiveCount(), 1) << c.name;
            queued = system->getTemplete();
            // Only the recording is missing: the texture is on the device.
            ASSERT_TRUE(system->getTexture()->uploadGPU()) << c.name;
        } else {
            system = makeSystem(6.0f, 6.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
            queued = c.missing == TEXTURE ? static_cast<QXObject*>(system->getTexture()) : system.get();
            draw(*system);
            if (c.missing == SHARED_BUFFERS)
                QXParticleQuadBuffers::instance().releaseGPU();
            else
                queued->releaseGPU();
        }
        ASSERT_FALSE(queued->hasGPU()) << c.name;
        QXContext::frameEnded = true;
        QXBitmapData image = draw(*system);
        EXPECT_EQ(at(image, 0, 0), 0u) << c.name;
        EXPECT_FALSE(queued->hasGPU()) << c.name << ": nothing uploads inside the frame";
        EXPECT_TRUE(manager->isPending(queued)) << c.name;
        while (manager->loadStep()) {
        }
        EXPECT_TRUE(queued->hasGPU()) << c.name;
        image = draw(*system);
        EXPECT_EQ(stack.drawCalls, 1) << c.name;
        EXPECT_EQ(at(image, 0, 0), 0xFFFFFFu) << c.name;
        manager->remove(queued);
    }
    QXContext::frameEnded = deferring;
    QXParticleTempleteCache::instance().clear();
}

TEST_F(ParticleDrawTest, ARecordingOfMoreThanSixteenThousandParticlesDrawsItsLateFrames)
{
    // Thirty particles a step for 25 s: some 22,000 particles in all, more
    // than 16-bit indices into one buffer reach. The master stands at
    // x = -16 for the first 600 steps and at +16 after, so a late frame
    // drawn from the wrong vertices would show at -16.
    QXParticleTempleteCache::instance().clear();
    QXStepLoader loader;
    const std::string text =
        "<particle><quota>30</quota><texture>spark.png</texture><local_space>1</local_space>"
        "<billboard_type>1</billboard_type><center_point>0.5,0.5</center_point>"
        "<time_to_live_min>0.5</time_to_live_min><time_to_live_max>0.5</time_to_live_max>"
        "<durationTime>25</durationTime><emitter type=\"point\"><direction>0,0,1</direction>"
        "<emission_force>1</emission_force><particle_width_min>6</particle_width_min>"
        "<particle_width_max>6</particle_width_max><equal_width_height>1</equal_width_height>"
        "<colour_range_start>1,1,1,1</colour_range_start><colour_range_end>1,1,1,1</colour_range_end>"
        "</emitter></particle>";
    auto doc = particles_test::parse(text);
    std::unique_ptr<QXParticleSystemRender> master(QXParticleSystemRender::createObj());
    master->setResUrl("fx/long.particle");
    master->setPosition(-16.0f, 0.0f, 0.0f);
    master->loadXML(doc.get());
    QXParticleTemplete* recording = master->getTemplete();
    ASSERT_TRUE(recording);
    for (int step = 0; step < 600; ++step)
        ASSERT_TRUE(loader.loadStep());
    master->setPosition(16.0f, 0.0f, 0.0f);
    while (loader.loadStep()) {
    }
    ASSERT_EQ(recording->getState(), QXParticleTemplete::FINISHED);
    ASSERT_GT(recording->getParticleCount(), 16384);
    auto* billboards = dynamic_cast<QXParticleRenderTemplete*>(recording);
    ASSERT_TRUE(billboards);
    EXPECT_EQ(billboards->getPageCount(), 2);

    std::unique_ptr<QXParticleSystemRender> replay(QXParticleSystemRender::createObj());
    replay->setResUrl("fx/long.particle");
    replay->loadXML(doc.get());
    replay->setTexture(makeSolidTexture(0xFFFFFFFF));
    struct Case {
        int frame;
        int litX;
    };
    // Early frames in the first page, late ones in the second.
    for (const Case& c : {Case{10, -16}, Case{500, -16}, Case{700, 16}}) {
        replay->mElapsed = (c.frame + 1.5f) / 30.0f;
        replay->updateParticles(false);
        ASSERT_EQ(replay->getReplayFrame(), c.frame);
        ASSERT_GT(replay->getLiveCount(), 0);
        const QXBitmapData image = draw(*replay);
        EXPECT_EQ(stack.drawCalls, 1) << c.frame;
        EXPECT_EQ(at(image, c.litX, 0), 0xFFFFFFu) << c.frame;
        EXPECT_EQ(at(image, -c.litX, 0), 0u) << c.frame;
    }
    QXParticleTempleteCache::instance().clear();
}

// Systems whose particles show the whole texture draw with the corners and
// indices every system shares and keep no copy of them; a particle showing a
// window of the texture gives its system coordinates of its own. A system of
// more particles than any before grows the shared buffers, and the smaller
// systems draw from the grown ones.
TEST_F(ParticleDrawTest, WholeTextureSystemsShareCornersAndIndicesAWindowKeepsItsOwn)
{
    // Red on the left half, blue on the right: a window of the left quarter
    // shows only red, whatever the filter.
    bitmaps.emplace_back(new QXBitmapData(4, 1));
    QXBitmapData* pixels = bitmaps.back().get();
    for (int x = 0; x < 4; ++x)
        pixels->setPixel(x, 0, x < 2 ? 0xFFFF0000u : 0xFF0000FFu);
    QXTexture* halves = ctx()->createTexture(4, 1, 0, false, false, pixels);
    textures.push_back(halves);
    const auto step = [](QXParticleSystemRender& system) {
        system.mStepTime = QXParticleSystem::kStepTime;
        system.updateParticles(false);
    };

    auto whole = makeSystem(20.0f, 10.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
    auto windowed = makeSystem(20.0f, 10.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f));
    whole->setTexture(halves);
    windowed->setTexture(halves);
    auto window = std::make_unique<QXUVTransform>();
    window->uStart = 0.0f;
    window->uEnd = 0.25f;
    window->vStart = 0.0f;
    window->vEnd = 1.0f;
    windowed->getParticle(0)->uvRect = std::move(window);
    step(*windowed);
    EXPECT_FALSE(whole->hasOwnTexcoords());
    EXPECT_TRUE(windowed->hasOwnTexcoords());

    // The texture coordinates a recording reads are the same either way:
    // bottom left, top left, top right, bottom right.
    const std::vector<float> corners = {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
    const std::vector<float> inWindow = {0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0.25f, 1, 0};
    ASSERT_GE(whole->getTexcoordData().size(), corners.size());
    ASSERT_GE(windowed->getTexcoordData().size(), inWindow.size());
    EXPECT_EQ(std::vector<float>(whole->getTexcoordData().begin(), whole->getTexcoordData().begin() + 12), corners);
    EXPECT_EQ(std::vector<float>(windowed->getTexcoordData().begin(), windowed->getTexcoordData().begin() + 12),
              inWindow);

    const auto expectHalves = [&](const char* when) {
        QXBitmapData image = draw(*whole);
        EXPECT_EQ(stack.drawCalls, 1) << when;
        EXPECT_EQ(at(image, -8, 0), 0xFF0000u) << when;
        EXPECT_EQ(at(image, 8, 0), 0x0000FFu) << when;
        image = draw(*windowed);
        EXPECT_EQ(at(image, -8, 0), 0xFF0000u) << when;
        EXPECT_EQ(at(image, 8, 0), 0xFF0000u) << when;
    };
    expectHalves("one particle each");

    // Five particles side by side, 12 units apart: more than the shared
    // buffers were made for.
    auto row = makeSystem(6.0f, 6.0f, QXColor(0.0f, 1.0f, 0.0f, 1.0f));
    row->quota = 5;
    for (int i = 1; i < 5; ++i) {
        QXParticle* added = row->createParticle();
        ASSERT_TRUE(added);
        added->life = added->totalLife = 100.0f;
        added->width = added->height = 6.0f;
        added->colour = QXColor(0.0f, 1.0f, 0.0f, 1.0f);
    }
    ASSERT_EQ(row->getLiveCount(), 5);
    for (int i = 0; i < 5; ++i) {
        row->getParticle(i)->position = QXVector3(-24.0f + 12.0f * static_cast<float>(i), 0.0f, 0.0f);
        row->getParticle(i)->velocity = QXVector3();
    }
    row->mStepTime = 0.0f;
    row->updateParticles(false);
    ASSERT_EQ(row->getCapacity(), 5u);
    const QXBitmapData image = draw(*row);
    EXPECT_EQ(stack.triangles, 10);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(at(image, -24 + 12 * i, 0), 0x00FF00u) << i;
    EXPECT_EQ(at(image, -18, 0), 0u);
    expectHalves("after the shared buffers grew");
}

namespace {

// The pixels where two pictures differ.
int differingPixels(const QXBitmapData& a, const QXBitmapData& b)
{
    int differ = 0;
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
            differ += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
    return differ;
}

}  // namespace

// Everything a holder draws, walked the way a frame walks it.
class ParticleRunTest : public ParticleDrawTest {
protected:
    QXBitmapData drawAll(QXDisplayContainer& holder)
    {
        ctx()->clear(0, 0, 0, 1, 1, 0, 0xFFFF);
        stack.reset();
        holder.render(&stack);
        return readBack(target);
    }
};

// Neighbouring systems of a holder that draw alike go as one draw call, and
// the picture is the one they give drawn one by one: systems that share a
// texture and blend join, across a hidden sibling (the walk draws nothing
// for it); another kind of object drawn between (a container holding an
// opaque system), a system of another blend or one placed elsewhere ends a
// run. The additive pair drawn after the opaque square, alike the pair
// before it, must stay above it.
TEST_F(ParticleRunTest, NeighboursThatDrawAlikeAreOneDrawWithTheSamePixels)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFF);
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    const auto add = [&](float size, const QXColor& colour, bool additive) {
        systems.push_back(makeSystem(size, size, colour));
        systems.back()->setTexture(white);
        systems.back()->mBlendAdditive = additive;
        return systems.back().get();
    };
    QXDisplayContainer holder;
    QXDisplayContainer hidden;
    QXDisplayContainer between;
    holder.addChild(add(30.0f, QXColor(1.0f, 0.0f, 0.0f, 1.0f), true));
    hidden.addChild(add(40.0f, QXColor(1.0f, 1.0f, 1.0f, 1.0f), false));
    hidden.setVisible(false);
    holder.addChild(&hidden);
    holder.addChild(add(10.0f, QXColor(0.0f, 0.0f, 1.0f, 1.0f), true));
    between.addChild(add(20.0f, QXColor(0.25f, 0.25f, 0.25f, 1.0f), false));
    holder.addChild(&between);
    holder.addChild(add(26.0f, QXColor(0.0f, 0.25f, 0.0f, 1.0f), true));
    holder.addChild(add(4.0f, QXColor(1.0f, 0.0f, 0.0f, 1.0f), true));
    holder.addChild(add(6.0f, QXColor(0.0f, 1.0f, 0.0f, 1.0f), false));
    QXParticleSystemRender* moved = add(4.0f, QXColor(0.0f, 0.0f, 1.0f, 1.0f), true);
    moved->setPosition(24.0f, 24.0f, 0.0f);
    holder.addChild(moved);

    ASSERT_TRUE(QXParticleSystemRender::isDrawMerging());
    const auto both = [&](const char* when, int mergedDraws, int separateDraws) {
        QXParticleSystemRender::setDrawMerging(false);
        const QXBitmapData separate = drawAll(holder);
        EXPECT_EQ(stack.drawCalls, separateDraws) << when;
        const int triangles = stack.triangles;
        QXParticleSystemRender::setDrawMerging(true);
        const QXBitmapData merged = drawAll(holder);
        EXPECT_EQ(stack.drawCalls, mergedDraws) << when;
        EXPECT_EQ(stack.triangles, triangles) << when;
        EXPECT_EQ(differingPixels(separate, merged), 0) << when;
        return merged;
    };
    // The first pair, the grey square, the pair above it, the opaque green
    // square and the one placed elsewhere.
    QXBitmapData image = both("first frame", 5, 7);
    // Green added over grey, the opaque green at the centre; green added
    // once over red past the grey square, red where only the first pair
    // reaches, blue where the last one is.
    EXPECT_EQ(at(image, 0, 0), 0x00FF00u);
    EXPECT_EQ(at(image, 5, 0), 0x408040u);
    EXPECT_EQ(at(image, 11, 0), 0xFF4000u);
    EXPECT_EQ(at(image, 14, 0), 0xFF0000u);
    EXPECT_EQ(at(image, 24, 24), 0x0000FFu);
    // Stepped again (the systems in a run leave their own buffers alone),
    // then the blue square drawn another way (its texture wrapped): it
    // leaves the first run and,
    // with uploads deferred as between frames, shows from its own buffers
    // at once all the same.
    const bool deferring = QXContext::frameEnded;
    QXContext::frameEnded = true;
    for (auto& system : systems) {
        system->mStepTime = QXParticleSystem::kStepTime;
        system->updateParticles(false);
    }
    both("stepped", 5, 7);
    systems[2]->repeat_tile = true;
    image = both("one left its run", 6, 7);
    EXPECT_EQ(at(image, 14, 0), 0xFF0000u);
    QXContext::frameEnded = deferring;
    holder.removeChildren(false);
    hidden.removeChildren(false);
    between.removeChildren(false);
}

// An alike sibling between two others that shows nothing this frame (its
// first particle not born yet) neither ends the run nor lets the third draw
// a second time in its own turn.
TEST_F(ParticleRunTest, ASiblingShowingNothingBetweenTwoOthersLeavesEachDrawnOnce)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFF);
    const QXColor grey(0.25f, 0.25f, 0.25f, 1.0f);
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    QXDisplayContainer holder;
    for (int i = 0; i < 3; ++i) {
        systems.push_back(makeSystem(10.0f, 10.0f, grey));
        systems.back()->setTexture(white);
        systems.back()->mBlendAdditive = true;
        holder.addChild(systems.back().get());
    }
    systems[1]->initTotalParticles();
    ASSERT_EQ(systems[1]->getLiveCount(), 0);
    ASSERT_EQ(systems[2]->getLiveCount(), 1);
    QXParticleSystemRender::setDrawMerging(false);
    const QXBitmapData separate = drawAll(holder);
    EXPECT_EQ(stack.drawCalls, 2);
    QXParticleSystemRender::setDrawMerging(true);
    const QXBitmapData merged = drawAll(holder);
    EXPECT_EQ(stack.drawCalls, 1);
    EXPECT_EQ(stack.triangles, 4);
    EXPECT_EQ(at(merged, 0, 0), 0x404040u * 2);
    EXPECT_EQ(differingPixels(separate, merged), 0);
    holder.removeChildren(false);
}

// A system that looks for a run finds its own place among its siblings from
// the container, not by a search of every sibling before it: a frame of
// systems drawn after many other children costs the same with runs looked
// for as without (each system here is its own run: no two neighbours blend
// alike, so both frames draw the same).
TEST_F(ParticleRunTest, LookingForARunWalksNoSiblingsBeforeTheSystem)
{
    auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    QXTexture* white = makeSolidTexture(0xFFFFFFFF);
    QXDisplayContainer holder;
    std::vector<std::unique_ptr<QXDisplayContainer>> others;
    for (int i = 0; i < 32768; ++i) {
        others.push_back(std::make_unique<QXDisplayContainer>());
        others.back()->setVisible(false);
        holder.addChild(others.back().get());
    }
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    for (int i = 0; i < 32; ++i) {
        systems.push_back(makeSystem(4.0f, 4.0f, QXColor(0.1f, 0.1f, 0.1f, 1.0f)));
        systems.back()->setTexture(white);
        systems.back()->mBlendAdditive = i % 2 == 0;
        holder.addChild(systems.back().get());
    }
    auto frame = [&](bool merging) {
        QXParticleSystemRender::setDrawMerging(merging);
        double best = 1e30;
        for (int run = 0; run < 5; ++run) {
            stack.reset();
            const double started = threadSeconds();
            holder.render(&stack);
            best = std::min(best, threadSeconds() - started);
            EXPECT_EQ(stack.drawCalls, 32);
        }
        return best;
    };
    const double plain = frame(false);
    const double looking = frame(true);
    EXPECT_LT(looking, 1.5 * plain) << looking * 1e3 << " ms a frame looking for runs, " << plain * 1e3
                                    << " ms without";
    holder.removeChildren(false);
}

// A run longer than the shared buffer holds goes in pieces, one draw each,
// with a system's quads split between two: the picture stays the one the
// systems give one by one.
TEST_F(ParticleRunTest, ARunLongerThanTheBatchBufferDrawsInPieces)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFF);
    QXDisplayContainer holder;
    std::vector<std::unique_ptr<QXParticleSystemRender>> systems;
    int live = 0;
    for (int i = 0; i < 75; ++i) {
        std::unique_ptr<QXParticleSystemRender> system(QXParticleSystemRender::createObj());
        system->quota = QXParticleSystem::kMaxQuota;
        system->time_to_live_min = system->time_to_live_max = 100.0f;
        system->mBlendAdditive = true;
        auto* box = static_cast<QXBoxEmitter*>(QXParticleSystem::createEmitter("box"));
        box->width = box->height = 60.0f;
        box->depth = 0.0f;
        box->emission_force = true;
        box->emission_rate = 10000.0f;
        box->velocity_min = box->velocity_max = 0.0f;
        box->particle_width_min = box->particle_width_max = 2;
        box->particle_height_min = box->particle_height_max = 2;
        // Each system its own shade, so a quad drawn from the wrong system
        // or twice changes the picture.
        box->colour_range_start = box->colour_range_end =
            QXColor(0.01f * static_cast<float>(i % 7), 0.01f * static_cast<float>(i % 5), 0.02f, 1.0f);
        system->setEmitter(box);
        system->initTotalParticles();
        system->setTexture(white);
        for (int step = 0; step < 10 && system->getLiveCount() < system->quota; ++step) {
            system->mStepTime = QXParticleSystem::kStepTime;
            system->updateParticles(false);
        }
        live += system->getLiveCount();
        holder.addChild(system.get());
        systems.push_back(std::move(system));
    }
    // More quads than the buffer takes, and not a whole number of systems.
    ASSERT_GT(live, 2048);
    ASSERT_NE(2048 % QXParticleSystem::kMaxQuota, 0);
    QXParticleSystemRender::setDrawMerging(false);
    const QXBitmapData separate = drawAll(holder);
    EXPECT_EQ(stack.drawCalls, 75);
    QXParticleSystemRender::setDrawMerging(true);
    const QXBitmapData merged = drawAll(holder);
    EXPECT_EQ(stack.drawCalls, (live + 2047) / 2048);
    EXPECT_EQ(stack.triangles, 2 * live);
    EXPECT_EQ(differingPixels(separate, merged), 0);
    int lit = 0;
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
            lit += (merged.getPixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(lit, kTargetSize * kTargetSize / 2);
    holder.removeChildren(false);
}
