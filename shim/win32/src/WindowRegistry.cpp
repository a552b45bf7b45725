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
    // The input method shows the composition in a window of its own, at the
    // place the program gives (ImmSetCompositionWindow), as the system's
    // does for a window that does not draw it itself; without the second
    // hint it would leave the composing text to the program. A method that
    // still reports its composition makes it reach the window as messages.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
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
