// Puts SDL events in the queue as the desktop would, for tests of the window
// stand-in and of what is built on it.
#pragma once

#include <SDL.h>

#include <cstdio>

#include "win32/SdlWindowBridge.h"

inline void pushWindowEvent(HWND hwnd, Uint8 kind)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
    SDL_PushEvent(&event);
}

inline void pushText(HWND hwnd, const char* utf8)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    SDL_PushEvent(&event);
}

// The input method's pre-edit text with its cursor (in characters).
inline void pushEditing(HWND hwnd, const char* utf8, int cursor)
{
    SDL_Event event = {};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
    std::snprintf(event.edit.text, sizeof event.edit.text, "%s", utf8);
    event.edit.start = cursor;
    event.edit.length = 0;
    SDL_PushEvent(&event);
}
