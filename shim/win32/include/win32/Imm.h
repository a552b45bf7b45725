// Input-method calls of the Win32 stand-in, over SDL's text input. A window
// gets one input context when it is created; detaching it (IME off) lets only
// plain ASCII characters through as WM_CHAR.
//
// SDL's text-editing events become the composition messages: the first
// non-empty composition posts WM_IME_STARTCOMPOSITION, each change
// WM_IME_COMPOSITION with GCS_COMPSTR | GCS_CURSORPOS, and the committed text
// WM_IME_COMPOSITION with GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION. The
// default window procedure turns a result into WM_IME_CHAR and those into
// WM_CHAR bytes with a long parameter of 1, as the system's does. The
// context's strings follow the messages: each WM_IME_COMPOSITION taken from
// the queue makes its own text the one ImmGetCompositionStringA reads.
#pragma once

#include "win32/WinTypes.h"

#define CFS_DEFAULT 0x0000u
#define CFS_POINT 0x0002u

#define GCS_COMPSTR 0x0008
#define GCS_CURSORPOS 0x0080
#define GCS_RESULTSTR 0x0800

#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// Returns the context that was attached before. Detaching a context that is
// composing ends the composition.
HIMC ImmAssociateContext(HWND hwnd, HIMC context);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
// GCS_COMPSTR and GCS_RESULTSTR copy the text in the ANSI code page (no
// terminator) and return its length in bytes; with a length of 0 they only
// return the length. GCS_CURSORPOS returns the cursor's byte offset in the
// composition. IMM_ERROR_GENERAL for anything else.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD bufferLength);
