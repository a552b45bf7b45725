#include "display/QXStage.h"

#include <cstdio>

#include "assets/QXStepLoader.h"
#include "core/EngineModules.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "display/QXDisplayDevice.h"
#include "display/QXGlowRecord.h"
#include "platform/win32/QXPlatform.h"
#include "render/QXRenderContext.h"

QX_DEFINE_TYPE_SIZED(QXStage, QXDisplayContainer, 264)

QXStage* QXStage::sInstance = nullptr;
QXStage::QXStage()
{
    // One stage is the run's, never the script's to free. A second one (a
    // script's createObj) is an ordinary container the script may free, and
    // never takes the window, the listeners or the frame tick from it.
    if (!sInstance) {
        sInstance = this;
        keepFromScripts();
    }
    // The fog colour becomes the background when the render settings ask.
    mClearColorListener = QXRenderContext::clearColorListeners().add([this](float r, float g, float b) {
        clearColor[0] = r;
        clearColor[1] = g;
        clearColor[2] = b;
    });
}

QXStage::~QXStage()
{
    QXRenderContext::clearColorListeners().remove(mClearColorListener);
    if (sInstance == this)
        sInstance = nullptr;
    delete mStepLoader;
    mStepLoader = nullptr;
    delete mScheduler;
    mScheduler = nullptr;
}

void QXStage::useModules(const EngineModules& engineModules)
{
    mModules = &engineModules;
    if (mStepLoader)
        mStepLoader->useModules(engineModules);
}

void QXStage::init()
{
    if (mScheduler)
        return;
    mScheduler = new QXScheduler();
    mStepLoader = new QXStepLoader();
    if (mModules)
        mStepLoader->useModules(*mModules);
    // Joins the set at the next tick, like every other addition.
    mScheduler->addAnimatable(mStepLoader);
}

void QXStage::dispose()
{
    removeStatusOverlay();
    QXDisplayContainer::dispose();
}

void QXStage::render(QXRenderStateStack* stack)
{
    // Drawn as an object, the run's stage would otherwise run a whole
    // frame inside the frame that draws it: ENTER_FRAME inside its own
    // dispatch, the scheduler's tick inside its tick.
    QXDisplayContainer::render(stack);
}

namespace {

// Raises the flag for the scope; false when it was raised already.
class FrameGuard {
public:
    explicit FrameGuard(bool& flag) : mFlag(flag), mEntered(!flag) { mFlag = true; }
    ~FrameGuard()
    {
        if (mEntered)
            mFlag = false;
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    bool entered() const { return mEntered; }

private:
    bool& mFlag;
    bool mEntered;
};

}  // namespace

void QXStage::advance()
{
    FrameGuard guard(mInFrame);
    if (!guard.entered())
        return;
    QXPlatform* platform = QXPlatform::instance;
    int now = platform ? platform->getSystemTime() : 0;
    if (!mClockStarted) {
        mClockStarted = true;
        mPreviousTime = now;
        mFpsWindowStart = now;
    }
    QXScheduler* clock = QXScheduler::instance();
    float elapsed = static_cast<float>(now - mPreviousTime) * (clock ? clock->speed : 1.0f);
    mPreviousTime = now;

    QXEvent event(this, QXEvent::ENTER_FRAME);
    event.elapsedTime = elapsed;
    dispatch(&event);

    // A listener may have replaced or removed the scheduler.
    if (QXScheduler* current = QXScheduler::instance())
        current->advance(elapsed);

    ++mFrameCount;
    if (now - mFpsWindowStart >= 500) {
        fps = static_cast<float>(mFrameCount / ((now - mFpsWindowStart) / 1000.0));
        mFrameCount = 0;
        mFpsWindowStart = now;
        const auto* overlayService = mModules ? mModules->find<QXStatusOverlayService>() : nullptr;
        if (statusOverlayAlive() && overlayService && overlayService->setText)
            overlayService->setText(statusOverlay.get(), statusText());
    }
    QXDisposePool::instance()->deleteCurrent();
    QXLifetime::flush();
}

void QXStage::renderFrame()
{
    FrameGuard guard(mInFrame);
    if (!guard.entered())
        return;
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
    // Records left by entities drawn after the map layer, or in a frame with
    // no map layer, would glow a frame late at last frame's place: each frame
    // starts with an empty glow list.
    QXGlowRecord::list().clear();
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
        const auto* overlayService = mModules ? mModules->find<QXStatusOverlayService>() : nullptr;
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
