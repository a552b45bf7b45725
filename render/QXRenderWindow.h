#pragma once

#include "win32/WinTypes.h"

class QXEventDispatcher;

// What the device needs of the window it draws into. The stage of the main
// window implements it; the renderer sits below the display list and so never
// names the stage class itself.
class QXRenderWindow {
public:
    virtual ~QXRenderWindow() = default;
    // The stage: raises RESIZE and VISIBLE, on which the device resets.
    virtual QXEventDispatcher* getRenderDispatcher() = 0;
    virtual HWND getRenderWindowHandle() = 0;
    virtual float getRenderWidth() = 0;
    virtual float getRenderHeight() = 0;
    virtual bool isRenderVisible() = 0;
};
