// Plays the main window's stage for a device on its own: raises RESIZE and
// VISIBLE when told to, and reports the size and visibility it is given.
// Header-only, so benchmarks use it as well as tests.
#pragma once

#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "render/QXRenderWindow.h"

class OffscreenRenderWindow : public QXEventDispatcher, public QXRenderWindow {
public:
    OffscreenRenderWindow(HWND window, float windowWidth, float windowHeight)
        : handle(window), width(windowWidth), height(windowHeight)
    {
    }
    QXEventDispatcher* getRenderDispatcher() override { return this; }
    HWND getRenderWindowHandle() override { return handle; }
    float getRenderWidth() override { return width; }
    float getRenderHeight() override { return height; }
    bool isRenderVisible() override { return visible; }

    // Raises an event of the type on the window, as the stage does.
    void raise(int type)
    {
        QXEvent event(this, type);
        dispatch(&event);
    }

    HWND handle;
    float width;
    float height;
    bool visible = true;
};
