/*
 * Brings up one window, stage and Direct3D device for the whole run and publishes them through
 * static pointers. A failed ASSERT leaves SetUp at once, so the pointers not yet assigned stay
 * null. The registration at the bottom makes googletest call SetUp before the first test and
 * TearDown after the last.
 */
#include "images/ImageTestSupport.h"

#include "render/QXFreeGPUManager.h"
#include "render/d3d9/DirectX9Context.h"
#include "tests/support/OffscreenDevice.h"

OffscreenDevice* ImageEnvironment::device = nullptr;
OffscreenStage* ImageEnvironment::stage = nullptr;
DirectX9Context* ImageEnvironment::context = nullptr;

void ImageEnvironment::SetUp()
{
    device = new OffscreenDevice();
    ASSERT_TRUE(device->openWindow("image test", kTargetSize, kTargetSize)) << device->getError();
    EngineModules& modules = imageModules();
    stage = new OffscreenStage(device->getHandle());
    stage->useModules(modules);
    stage->setWidth(kTargetSize);
    stage->setHeight(kTargetSize);
    stage->init();
    ASSERT_TRUE(device->createDevice(stage)) << device->getError();
    context = device->getContext();
}

void ImageEnvironment::TearDown()
{
    // Comes before closeDevice, while the device is still there for whatever this releases.
    QXFreeGPUManager::instance()->dispose();
    device->closeDevice();
    context = nullptr;
    delete stage;
    stage = nullptr;
    delete device;
    device = nullptr;
}

namespace {
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new ImageEnvironment());
}
