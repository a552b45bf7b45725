// A stage of the display list that is also the device's window: the tree
// drawn offscreen, as the main window's stage draws it on screen. Its size is
// the stage's own. Header-only, so benchmarks use it as well as tests.
#pragma once

#include "display/QXStage.h"
#include "render/QXRenderWindow.h"

class OffscreenStage : public QXStage, public QXRenderWindow {
public:
    explicit OffscreenStage(HWND window) : handle(window) {}
    QXEventDispatcher* getRenderDispatcher() override { return this; }
    HWND getRenderWindowHandle() override { return handle; }
    float getRenderWidth() override { return width; }
    float getRenderHeight() override { return height; }
    bool isRenderVisible() override { return true; }

    HWND handle;
};
