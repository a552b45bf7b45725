// The repeating checks of the GPU manager and the asset purge live in "the"
// scheduler; a new scheduler must get calls of its own even when it took
// the address of the one before (a restart, fixtures one after another).
#include <gtest/gtest.h>

#include <new>

#include "core/QXFunctionCall.h"
#include "core/QXScheduler.h"
#include "display/QXResourceManager.h"
#include "render/QXFreeGPUManager.h"

namespace {

TEST(PurgeServices, NewSchedulerAtAFreedOnesAddressGetsItsOwnCalls)
{
    alignas(QXScheduler) unsigned char storage[sizeof(QXScheduler)];
    QXObject resource;
    QXFreeGPUManager* gpu = QXFreeGPUManager::instance();

    auto* before = new (storage) QXScheduler();
    gpu->touch(&resource);
    QXResourceManager* assets = QXResourceManager::instance();
    before->advance(0.0f);
    ASSERT_TRUE(before->hasAnimatable(gpu->getPurgeCall()));
    ASSERT_TRUE(before->hasAnimatable(assets->getPurgeCall()));
    before->~QXScheduler();

    auto* after = new (storage) QXScheduler();
    ASSERT_EQ(static_cast<void*>(after), static_cast<void*>(before));
    gpu->touch(&resource);
    QXResourceManager::instance();
    after->advance(0.0f);
    EXPECT_TRUE(after->hasAnimatable(gpu->getPurgeCall()));
    EXPECT_TRUE(after->hasAnimatable(assets->getPurgeCall()));

    gpu->remove(&resource);
    after->~QXScheduler();
}

}  // namespace
