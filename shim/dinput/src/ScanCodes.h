// SDL scan codes to DirectInput scan codes. Private to shim/dinput.
#pragma once

#include <SDL_scancode.h>

// 0 when the key has no DirectInput scan code.
int DInputShim_ScanCodeFor(SDL_Scancode scancode);
