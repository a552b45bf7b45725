#pragma once

#include "win32/WinTypes.h"

class QXEventDispatcher;

// What the sound manager needs of the window it plays for. The stage of the
// main window implements it; sound sits below the display list and so never
// names the stage class itself.
class QXSoundWindow {
public:
    virtual ~QXSoundWindow() = default;
    // The stage: raises VISIBLE, ACTIVATE, DEACTIVATE and RESIZE, after
    // which the manager asks isSoundShown again.
    virtual QXEventDispatcher* getSoundDispatcher() = 0;
    virtual HWND getSoundWindowHandle() = 0;
    // Active, visible and of non-zero width and height: sound is heard only then.
    virtual bool isSoundShown() = 0;
};
