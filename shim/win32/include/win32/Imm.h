// Input-method calls of the Win32 stand-in, over SDL's text input. A window
// gets one input context when it is created; detaching it (IME off) lets only
// plain ASCII characters through as WM_CHAR.
#pragma once

#include "win32/WinTypes.h"

#define CFS_DEFAULT 0x0000u
#define CFS_POINT 0x0002u

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// Returns the context that was attached before.
HIMC ImmAssociateContext(HWND hwnd, HIMC context);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
