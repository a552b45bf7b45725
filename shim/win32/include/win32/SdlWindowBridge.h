// The one place where the Windows-shaped layers meet SDL: every other shim
// (d3d9 for its GL context, dinput and dsound for their events) reaches the SDL
// window behind an HWND through these two calls.
#pragma once

#include "win32/WinTypes.h"

struct SDL_Window;

// Returns the SDL window behind a handle made by the window shim, or null.
SDL_Window* Win32Shim_GetSDLWindow(HWND hwnd);

// Wraps an SDL window that was created elsewhere (tests of the lower shims)
// in a handle. The handle lives until Win32Shim_ReleaseWrappedWindow.
HWND Win32Shim_WrapSDLWindow(SDL_Window* window);
void Win32Shim_ReleaseWrappedWindow(HWND hwnd);
