// Virtual-key codes to SDL scan codes and back. Private to shim/win32.
#pragma once

#include <SDL_scancode.h>

// SDL_SCANCODE_UNKNOWN when the key has no equivalent.
SDL_Scancode Win32Shim_ScancodeForVirtualKey(int virtualKey);
// 0 when the scan code has no virtual key.
int Win32Shim_VirtualKeyForScancode(SDL_Scancode scancode);
