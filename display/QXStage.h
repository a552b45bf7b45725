#pragma once

#include <functional>
#include <string>

#include "core/QXPoint.h"
#include "display/QXDisplayContainer.h"
#include "display/QXRenderStateStack.h"

class EngineModules;
class QXScheduler;
class QXStepLoader;

// How the statistics overlay is made and written: the overlay is a text
// component of the widget layer, which provides this service.
struct QXStatusOverlayService {
    std::function<QXDisplayObject*(int fontSize)> create;
    std::function<void(QXDisplayObject* overlay, const std::string& text)> setText;
};

// Root of the display tree and driver of every frame: advance() measures
// the elapsed time, raises ENTER_FRAME, advances the scheduler and deletes
// what was disposed; renderFrame() draws the tree through the device. The
// window operations do nothing here; the platform's stage implements them.
class QXStage : public QXDisplayContainer {
    QX_DECLARE_TYPE(QXStage)
public:
    // Becomes the stage instance.
    QXStage();
    // Clears the instance and deletes the step loader and scheduler it made; children are
    // detached, not deleted.
    ~QXStage() override;

    static QXStage* instance() { return sInstance; }

    // Removes the overlay, then disposes the tree.
    void dispose() override;
    // The stage drawn as an object (into a render texture, as a map's
    // target) draws its children, as any container does: only the frame
    // loop runs a frame, through advance() and renderFrame(). Scripts never
    // make the run's stage a child (its dispose, which a container's would
    // reach, closes the window).
    void render(QXRenderStateStack* stack) override;

    // Takes the services of higher layers (the status overlay, the device's
    // upload step for the step loader). The modules must outlive the stage.
    void useModules(const EngineModules& modules);
    // What useModules was given; null before.
    const EngineModules* getModules() const { return mModules; }
    // Once, before the first frame: makes the scheduler and the step loader.
    virtual void init();
    virtual void getCursorPosition(QXPoint* out) {}
    virtual void lockCursor(QXRectangle* rect) {}
    virtual void showCursor(bool show) {}
    virtual void setCursor(const char* file) {}
    virtual void setPosition(int px, int py) {}
    virtual void setSize(int w, int h) {}
    virtual void setFullScreen(bool on) {}
    virtual void setVisible(bool value) {}
    virtual void setTitle(const char* text) {}
    virtual void setInputPosition(int px, int py) {}

    using QXDisplayContainer::advance;
    // The frame's tick. One asked for from inside a tick or a frame's draw
    // does nothing.
    void advance();
    // Draws nothing while hidden, zero-sized, or without a device, and
    // nothing when asked for from inside a tick or a frame's draw.
    void renderFrame();
    // Resets the render state and walks the tree from the root entry.
    void renderTree();

    void showStatus(bool show, int px = 0, int py = 0, int fontSize = 12, int index = -1);
    // The overlay's text from the current counters.
    std::string statusText() const;

    bool getShieldKey() const { return shieldKey; }
    void setShieldKey(bool value) { shieldKey = value; }
    float getFps() const { return fps; }
    int getFrameSleep() const { return frameSleep; }
    void setFrameSleep(int value) { frameSleep = value; }
    void setColor(float red = 0.0f, float green = 0.0f, float blue = 0.0f, float alphaValue = 1.0f);
    QXDisplayObject* getStatusOverlay() const { return statusOverlay.get(); }
    QXScheduler* getScheduler() const { return mScheduler; }

    // Called after the frame is drawn and before it is presented, while the
    // back buffer still holds it (frame capture for tests and tools).
    std::function<void()> beforePresent;

    bool shieldKey = false;
    float fps = 0.0f;
    int frameSleep = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    QXRenderStateStack renderState;
    // Made by the overlay service; scripts may take it off and delete it.
    QXWeakRef<QXDisplayObject> statusOverlay;

private:
    // False (and the reference dropped) once the overlay is deleted or no
    // longer a child.
    bool statusOverlayAlive();
    void removeStatusOverlay();

    const EngineModules* mModules = nullptr;
    QXScheduler* mScheduler = nullptr;
    QXStepLoader* mStepLoader = nullptr;
    int mClearColorListener = 0;
    bool mClockStarted = false;
    // Set while advance() or renderFrame() runs: either reaches scripts,
    // and neither may run again inside itself or the other.
    bool mInFrame = false;
    int mPreviousTime = 0;
    int mFpsWindowStart = 0;
    int mFrameCount = 0;

    static QXStage* sInstance;
};
