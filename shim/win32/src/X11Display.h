// The shim's own connection to the X server, for what SDL does not offer
// (the display's key map, the pointer wherever it is). Private to shim/win32.
#pragma once

#include <X11/Xlib.h>

// Null unless SDL's video driver is X11; opened on first use and kept for
// the run.
Display* Win32Shim_X11Display();
