#include "X11Display.h"

#include <SDL.h>

#include <cstring>

Display* Win32Shim_X11Display()
{
    // SDL keeps its connection private; ours lives as long as the process.
    static Display* display = nullptr;
    static bool tried = false;
    if (!tried && SDL_WasInit(SDL_INIT_VIDEO)) {
        tried = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0)
            display = XOpenDisplay(nullptr);
    }
    return display;
}
