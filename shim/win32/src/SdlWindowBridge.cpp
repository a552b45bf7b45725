/*
 * Ties window handles to SDL windows: it looks up the one behind a live handle, and makes and
 * frees handles for windows owned elsewhere.
 */
#include "win32/SdlWindowBridge.h"

#include "HwndRecord.h"
#include "WindowRegistry.h"

SDL_Window* Win32Shim_GetSDLWindow(HWND hwnd)
{
    return WindowRegistry::instance().isLive(hwnd) ? hwnd->sdlWindow : nullptr;
}

HWND Win32Shim_WrapSDLWindow(SDL_Window* window)
{
    HWND hwnd = new HWND__();
    hwnd->sdlWindow = window;
    hwnd->wrapped = true;
    WindowRegistry::instance().add(hwnd);
    return hwnd;
}

void Win32Shim_ReleaseWrappedWindow(HWND hwnd)
{
    WindowRegistry& registry = WindowRegistry::instance();
    // isLive comes first: a dead handle must not be read.
    if (registry.isLive(hwnd) && hwnd->wrapped) {
        registry.remove(hwnd);
        delete hwnd;
    }
}
