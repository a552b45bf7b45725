// The X windows under the program's windows, watched for the X server
// destroying them: another client may destroy a window outright rather than
// ask it to close, and the game must then end as its close ends it, not on
// the first X error about the window that is gone. Private to shim/win32;
// the watch list is the main thread's (SDL's X connection is used there
// only).
#pragma once

#include <vector>

#include "HwndRecord.h"

union SDL_Event;

class X11WindowWatch {
public:
    static X11WindowWatch& instance();

    // Watches the window's X window when SDL draws through X11; the first
    // call installs the error handler.
    void watch(HWND hwnd);
    // The window is being destroyed by the program: errors about its X
    // window from here on are those of its own going.
    void forget(HWND hwnd);
    // The X server's report that a watched window was destroyed (an SDL
    // window-manager event) closes it.
    void takeEvent(const SDL_Event& event);

private:
    struct Watched {
        unsigned long xid = 0;
        HWND hwnd = nullptr;
        bool gone = false;
    };

    friend class X11ErrorFilter;
    // An error of SDL's connection with the code of a missing window or
    // drawable, about the X window xid: true when that is a watched one,
    // which is then closed.
    bool takeMissing(unsigned long xid);
    void lost(Watched& watched);

    std::vector<Watched> mWindows;
};
