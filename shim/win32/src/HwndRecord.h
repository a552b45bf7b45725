// What an HWND points to. Private to shim/win32.
#pragma once

#include <atomic>
#include <string>

#include "win32/WinUser.h"

struct SDL_Window;

struct HWND__ {
    SDL_Window* sdlWindow = nullptr;
    // True for handles made by Win32Shim_WrapSDLWindow: the SDL window is owned
    // by whoever wrapped it, not by the window shim.
    bool wrapped = false;

    WNDPROC wndProc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    std::string title;
    HCURSOR classCursor = nullptr;
    HIMC defaultContext = nullptr;
    HIMC context = nullptr;

    // What the window procedure was last told (WM_MOVE, WM_SIZE). SDL's own
    // reports are compared with these, so a change already delivered inside a
    // call is not delivered twice.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
    bool minimized = false;
    // Read by the input devices from SDL's event watch, which runs on
    // whichever thread pushes an event; written by EnableWindow.
    std::atomic<bool> enabled{true};
};
