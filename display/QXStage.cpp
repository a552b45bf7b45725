#include "display/QXStage.h"

#include <cstdio>

#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "display/QXDisplayDevice.h"
#include "platform/win32/QXPlatform.h"
#include "render/QXRenderContext.h"
#include "assets/QXStepLoader.h"

QX_DEFINE_TYPE_SIZED(QXStage, QXDisplayContainer, 264)

QXStage* QXStage::sInstance = nullptr;
QXStage::QXStage()
{
    sInstance = this;
    // The fog colour becomes the background when the render settings ask.
    clearColorListener = QXRenderContext::clearColorListeners().add([this](float r, float g, float b) {
        clearColor[0] = r;
        clearColor[1] = g;
        clearColor[2] = b;
    });
}

QXStage::~QXStage()
{
    QXRenderContext::clearColorListeners().remove(clearColorListener);
    if (sInstance == this)
        sInstance = nullptr;
    delete stepLoader;
    stepLoader = nullptr;
    delete scheduler;
    scheduler = nullptr;
}

void QXStage::useModules(const EngineModules& engineModules)
{
    modules = &engineModules;
    if (stepLoader)
        stepLoader->useModules(engineModules);
}

void QXStage::init()
{
    if (scheduler)
        return;
    scheduler = new QXScheduler();
    stepLoader = new QXStepLoader();
    if (modules)
        stepLoader->useModules(*modules);
    // Joins the set at the next tick, like every other addition.
    scheduler->addAnimatable(stepLoader);
}

void QXStage::dispose()
{
    removeStatusOverlay();
    QXDisplayContainer::dispose();
}

void QXStage::render(QXRenderStateStack* stack)
{
    advance();
    renderFrame();
}

void QXStage::advance()
{
    QXPlatform* platform = QXPlatform::instance;
    int now = platform ? platform->getSystemTime() : 0;
    if (!clockStarted) {
        clockStarted = true;
        previousTime = now;
        fpsWindowStart = now;
    }
    QXScheduler* clock = QXScheduler::instance();
    float elapsed = static_cast<float>(now - previousTime) * (clock ? clock->speed : 1.0f);
    previousTime = now;

    QXEvent event(this, QXEvent::ENTER_FRAME);
    event.elapsedTime = elapsed;
    dispatch(&event);

    // A listener may have replaced or removed the scheduler.
    if (QXScheduler* current = QXScheduler::instance())
        current->advance(elapsed);

    ++frameCount;
    if (now - fpsWindowStart >= 500) {
        fps = static_cast<float>(frameCount / ((now - fpsWindowStart) / 1000.0));
        frameCount = 0;
        fpsWindowStart = now;
        const auto* overlayService = modules ? modules->find<QXStatusOverlayService>() : nullptr;
        if (statusOverlayAlive() && overlayService && overlayService->setText)
            overlayService->setText(statusOverlay.get(), statusText());
    }
    QXDisposePool::instance()->deleteCurrent();
}

void QXStage::renderFrame()
{
    if (!visible || width == 0.0f || height == 0.0f || !QXDisplayDevice::available())
        return;
    QXDisplayDevice::beginFrame();
    QXDisplayDevice::clear(clearColor[0], clearColor[1], clearColor[2], clearColor[3], 1.0f, 0, 0xFFFF);
    renderTree();
    QXDisplayDevice::endFrame();
    if (beforePresent)
        beforePresent();
    QXDisplayDevice::present();
}

void QXStage::renderTree()
{
    renderState.reset();
    QXDisplayContainer::render(&renderState);
}

void QXStage::setColor(float red, float green, float blue, float alphaValue)
{
    clearColor[0] = red;
    clearColor[1] = green;
    clearColor[2] = blue;
    clearColor[3] = alphaValue;
}

void QXStage::showStatus(bool show, int px, int py, int fontSize, int index)
{
    if (!show) {
        removeStatusOverlay();
        return;
    }
    if (!statusOverlayAlive()) {
        const auto* overlayService = modules ? modules->find<QXStatusOverlayService>() : nullptr;
        if (!overlayService || !overlayService->create || !overlayService->setText) {
            static bool warned = false;
            if (!warned) {
                warned = true;
                std::printf("showStatus: the statistics overlay needs the UI components, which this build lacks\n");
            }
            return;
        }
        QXDisplayObject* overlay = overlayService->create(fontSize);
        if (!overlay)
            return;
        statusOverlay = overlay;
        overlayService->setText(overlay, "FPS: 0");
        if (addChild(overlay, index) < 0)
            addChild(overlay, -1);
    }
    statusOverlay->setPositionX(static_cast<float>(px));
    statusOverlay->setPositionY(static_cast<float>(py));
}

bool QXStage::statusOverlayAlive()
{
    // Scripts can take the overlay off the stage, and delete it: one taken
    // elsewhere is theirs now.
    QXDisplayObject* overlay = statusOverlay.get();
    if (overlay && overlay->parent != this)
        statusOverlay.reset();
    return statusOverlay.get() != nullptr;
}

void QXStage::removeStatusOverlay()
{
    statusOverlayAlive();
    QXDisplayObject* overlay = statusOverlay.get();
    statusOverlay.reset();
    if (!overlay)
        return;
    if (overlay->parent)
        overlay->parent->removeChild(overlay, true);
    else
        overlay->dispose();
}

std::string QXStage::statusText() const
{
    QXPlatform* platform = QXPlatform::instance;
    float memory = platform ? platform->getMemory() : 0.0f;
    return "FPS: " + QXUtils::toFixed(1, fps) + "\nMEM: " + QXUtils::toText(memory) +
           "\nDRW: " + QXUtils::toText(static_cast<float>(renderState.drawCalls)) +
           "\nFaces: " + QXUtils::toText(static_cast<float>(renderState.triangles));
}
