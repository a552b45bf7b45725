// The GPU resource manager over a scheduler driven by hand: idle release
// after a minute, the purge call's life, the upload steps, device loss, and
// the render settings the 2D path reads.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/QXColor.h"
#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderError.h"
#include "render/QXRenderer.h"
#include "render/null/NullContext.h"

namespace {

// A resource whose device object is a flag; uploads can be made to fail.
class FakeResource : public QXObject {
public:
    void releaseGPU() override
    {
        if (onDevice)
            ++releases;
        onDevice = false;
    }
    bool hasGPU() override { return onDevice; }
    bool uploadGPU() override
    {
        ++uploads;
        if (uploadThrows)
            throw QXRenderError("d3dVB Lock Failed");
        onDevice = uploadWorks;
        return onDevice;
    }

    bool onDevice = true;
    bool uploadWorks = true;
    // A device call that fails inside the upload, as a refused buffer lock.
    bool uploadThrows = false;
    int releases = 0;
    int uploads = 0;
};

class GPUManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        scheduler = std::make_unique<QXScheduler>();
        manager = QXFreeGPUManager::instance();
    }
    void TearDown() override
    {
        for (FakeResource& r : resources)
            manager->remove(&r);
        // Frees the purge call of this test's scheduler.
        scheduler.reset();
        QXScheduler next;
        manager->touch(&resources[0]);
        manager->remove(&resources[0]);
    }
    // Advances in 1 s ticks, as a frame loop would in coarse steps.
    void runFor(int ms)
    {
        for (int t = 0; t < ms; t += 1000)
            scheduler->advance(1000.0f);
    }

    std::unique_ptr<QXScheduler> scheduler;
    QXFreeGPUManager* manager = nullptr;
    FakeResource resources[3];
};

TEST_F(GPUManagerTest, IdleResourceLosesItsDeviceObjectAtTheFirstCheckAfterAMinute)
{
    FakeResource& r = resources[0];
    manager->touch(&r);
    EXPECT_EQ(r.lastUseMs, 0);
    runFor(60000);
    EXPECT_TRUE(r.onDevice) << "released before 60 s idle";
    runFor(10000);
    EXPECT_FALSE(r.onDevice);
    EXPECT_EQ(r.releases, 1);
    EXPECT_FALSE(manager->isTracked(&r));
}

TEST_F(GPUManagerTest, TouchKeepsAResourceAndExactlySixtySecondsIsNotIdle)
{
    FakeResource& kept = resources[0];
    FakeResource& boundary = resources[1];
    manager->touch(&kept);
    runFor(10000);  // the first check runs at 10 s
    // Touched at 10 s; the check at 70 s sees exactly 60000 ms.
    manager->touch(&boundary);
    for (int i = 0; i < 5; ++i) {
        runFor(10000);
        manager->touch(&kept);
    }
    runFor(10000);
    EXPECT_TRUE(boundary.onDevice) << "a difference of exactly 60000 ms must keep it";
    runFor(10000);
    EXPECT_FALSE(boundary.onDevice);
    EXPECT_TRUE(kept.onDevice);
}

TEST_F(GPUManagerTest, PurgeCallStopsWhenNothingIsTrackedAndTheNextTouchStartsAnother)
{
    FakeResource& r = resources[0];
    manager->touch(&r);
    ASSERT_NE(manager->getPurgeCall(), nullptr);
    runFor(70000);
    EXPECT_EQ(manager->getPurgeCall(), nullptr);
    runFor(1000);
    EXPECT_EQ(scheduler->size(), 0) << "the stopped call must leave the scheduler";
    manager->touch(&r);
    QXFunctionCall* call = manager->getPurgeCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->nextTimeMs, static_cast<int>(scheduler->getRunningTime()) + 10000);
}

// A clock run past the int range (weeks of play, or a script's speed-up):
// the last-use field saturates instead of overflowing, and the manager's own
// clock goes on, so a resource is judged idle there as anywhere else.
TEST_F(GPUManagerTest, IdleResourcesAreReleasedPastTheIntRangeOfTheClock)
{
    FakeResource& r = resources[0];
    scheduler->advance(3.0e9f);
    manager->touch(&r);
    EXPECT_EQ(r.lastUseMs, std::numeric_limits<int>::max());
    runFor(20000);
    EXPECT_TRUE(r.onDevice);
    EXPECT_TRUE(manager->isTracked(&r));
    // The clock steps by 1,024 ms here (a float past 2^31 holds no finer).
    runFor(60000);
    EXPECT_FALSE(r.onDevice) << "idle for over a minute";
    EXPECT_FALSE(manager->isTracked(&r));
}

TEST_F(GPUManagerTest, PendingResourceUploadsOnceInTwoStepsEvenWhenQueuedTwice)
{
    FakeResource& r = resources[0];
    r.onDevice = false;
    manager->addPending(&r);
    manager->addPending(&r);
    EXPECT_TRUE(manager->loadStep());
    EXPECT_TRUE(r.onDevice);
    EXPECT_TRUE(manager->isPending(&r));
    EXPECT_TRUE(manager->loadStep());
    EXPECT_FALSE(manager->isPending(&r));
    EXPECT_TRUE(manager->isTracked(&r));
    EXPECT_FALSE(manager->loadStep());
    EXPECT_EQ(r.uploads, 1);
}

TEST_F(GPUManagerTest, FailedUploadLeavesThePendingSetInThatStep)
{
    FakeResource& r = resources[0];
    r.onDevice = false;
    r.uploadWorks = false;
    manager->addPending(&r);
    EXPECT_TRUE(manager->loadStep());
    EXPECT_FALSE(manager->isPending(&r));
    EXPECT_TRUE(manager->isTracked(&r));
}

// The uploads run inside the frame's advance, where nothing catches a device
// error: a refused lock must cost that upload, not the process.
TEST_F(GPUManagerTest, AnUploadWhoseDeviceCallFailsLeavesThePendingSetAndTheNextGoesOn)
{
    FakeResource& failing = resources[0];
    FakeResource& next = resources[1];
    failing.onDevice = false;
    failing.uploadThrows = true;
    next.onDevice = false;
    manager->addPending(&failing);
    manager->addPending(&next);
    for (int step = 0; step < 4 && manager->loadStep(); ++step) {
    }
    EXPECT_FALSE(manager->isPending(&failing));
    EXPECT_FALSE(failing.onDevice);
    EXPECT_EQ(failing.uploads, 1);
    EXPECT_FALSE(manager->isPending(&next));
    EXPECT_TRUE(next.onDevice);
}

TEST_F(GPUManagerTest, RemoveForgetsBothContainers)
{
    FakeResource& r = resources[0];
    manager->touch(&r);
    manager->addPending(&r);
    manager->remove(&r);
    EXPECT_FALSE(manager->isTracked(&r));
    EXPECT_FALSE(manager->isPending(&r));
}

TEST_F(GPUManagerTest, DeviceLossReleasesEveryTrackedResourceButKeepsThePending)
{
    NullContext context;
    manager->touch(&resources[0]);
    manager->touch(&resources[1]);
    resources[2].onDevice = false;
    manager->addPending(&resources[2]);
    QXEvent lost(&context, QXEvent::LOSTED);
    context.dispatch(&lost);
    EXPECT_FALSE(resources[0].onDevice);
    EXPECT_FALSE(resources[1].onDevice);
    EXPECT_TRUE(manager->getTracked().empty());
    EXPECT_TRUE(manager->isPending(&resources[2]));
    scheduler->advance(1.0f);  // applies the listener queue before the context goes
}

TEST_F(GPUManagerTest, NewDeviceAtAFreedOnesAddressIsListenedToAgain)
{
    // A restart makes a new context, which may take the old one's address.
    alignas(NullContext) unsigned char storage[sizeof(NullContext)];
    auto* first = new (storage) NullContext();
    manager->touch(&resources[0]);
    scheduler->advance(1.0f);
    first->~NullContext();
    auto* second = new (storage) NullContext();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    manager->touch(&resources[0]);
    QXEvent lost(second, QXEvent::LOSTED);
    second->dispatch(&lost);
    EXPECT_FALSE(resources[0].onDevice) << "the loss of the new device must reach the manager";
    scheduler->advance(1.0f);
    second->~NullContext();
}

TEST(RenderSettings, LightColourStoresZeroWAndThePowerInSpecular)
{
    QXRenderContext::setLightColor(QXColor(0.1f, 0.2f, 0.3f, 0.9f), QXColor(0.4f, 0.5f, 0.6f, 0.7f),
                                   QXColor(0.7f, 0.8f, 0.9f, 1.0f), 12.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sLightDiffuse.y, 0.2f);
    EXPECT_EQ(QXRenderContext::sLightDiffuse.w, 0.0f);
    EXPECT_EQ(QXRenderContext::sLightAmbient.w, 0.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sSpecularColor.z, 0.9f);
    EXPECT_EQ(QXRenderContext::sSpecularColor.w, 12.0f);
}

TEST(RenderSettings, DirectionsAreStoredUnitLengthAndZeroStaysZero)
{
    QXRenderContext::setLightDirection(3.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(QXRenderContext::sLightDir.x, 0.6f);
    EXPECT_FLOAT_EQ(QXRenderContext::sLightDir.z, 0.8f);
    QXRenderContext::setSpecularDirection(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(QXRenderContext::sSpecularDir.length(), 0.0f);
    QXRenderContext::setGlowDirection(1.0f, 1.0f, 0.0f);
    EXPECT_NEAR(QXRenderContext::sGlowDirGiven.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(QXRenderContext::sGlowDir.length(), 1.0f, 1e-5f);
}

TEST(RenderSettings, FogColourReachesTheClearColourOnlyForModesOneAndTwo)
{
    float clear[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const int listener = QXRenderContext::clearColorListeners().add([&clear](float r, float g, float b) {
        clear[0] = r;
        clear[1] = g;
        clear[2] = b;
    });
    const struct {
        int mode;
        float expectedRed;
    } cases[] = {{0, 0.25f}, {3, 0.25f}, {1, 0.0f}, {2, 0.5f}};
    for (const auto& c : cases) {
        clear[0] = 0.25f;
        QXRenderContext::sUseFogColorBack = c.mode;
        QXRenderContext::updateFogColor();
        EXPECT_EQ(clear[0], c.expectedRed) << "mode " << c.mode;
    }
    QXRenderContext::sUseFogColorBack = 0;
    QXRenderContext::clearColorListeners().remove(listener);
}

TEST(RenderSettings, SwitchesStartAtTheirDocumentedValues)
{
    EXPECT_TRUE(QXRenderer::sSimpleGlow);
    EXPECT_TRUE(QXRenderer::sSimpleShadow);
    EXPECT_FALSE(QXRenderer::sOpenShadowMap);
    EXPECT_EQ(QXRenderer::sDepthDistance1, 1000.0f);
    EXPECT_EQ(QXRenderer::sDepthDistance2, 5000.0f);
    EXPECT_FALSE(QXRenderer::skipsFlatDraws());
}

}  // namespace
