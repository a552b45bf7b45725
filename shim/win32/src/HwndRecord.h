// What an HWND points to. Private to shim/win32.
#pragma once

#include "win32/WinTypes.h"

struct SDL_Window;

struct HWND__ {
  SDL_Window* sdlWindow = nullptr;
  // True for handles made by Win32Shim_WrapSDLWindow: the SDL window is owned
  // by whoever wrapped it, not by the window shim.
  bool wrapped = false;
};
