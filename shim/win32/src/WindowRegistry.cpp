#include "WindowRegistry.h"

#include "InterruptWatch.h"

#include <SDL.h>
#include <cstdio>

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

bool WindowRegistry::ensureVideo()
{
    if (mVideoStarted)
        return true;
    // The input method draws its own composition window at the place the
    // program gives (ImmSetCompositionWindow), as the system's does; the
    // composition still reaches the window as messages.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    // The video subsystem stays up until exit: the device layer may still
    // hold a GL context on a window after the window is destroyed.
    mVideoStarted = true;
    // After SDL's start, so the engine's handlers are the ones in place:
    // SDL sets its own only where a signal still has its default action.
    InterruptWatch::install();
    return true;
}

HWND WindowRegistry::fromSDL(unsigned int windowId) const
{
    for (HWND hwnd : mWindows) {
        if (!hwnd->wrapped && hwnd->sdlWindow && SDL_GetWindowID(hwnd->sdlWindow) == windowId)
            return hwnd;
    }
    return nullptr;
}
