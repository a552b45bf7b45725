#pragma once

#include "core/QXRectangle.h"

// The display list's calls into the device context. Every call is skipped
// while no context exists (a build or a test without a device), so the tree
// can be advanced and walked headless.
class QXDisplayDevice {
public:
    static bool available();
    static void beginFrame();
    static void clear(float red, float green, float blue, float alpha, float depth, int stencil, int mask);
    static void endFrame();
    static void present();
    static void setScissor(const QXRectangle* rect);
};
