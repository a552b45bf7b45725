// Calls shared by the window files of shim/win32. Private.
#pragma once

#include <string>

#include "HwndRecord.h"

// Compares the SDL window's position and size with what the window procedure
// was last told and sends WM_MOVE, then WM_SIZE, for what changed.
void Win32Shim_SyncGeometry(HWND hwnd);
// Marks the window minimised or restored and sends the WM_SIZE that goes with it.
void Win32Shim_SetMinimized(HWND hwnd, bool minimized);
// Text between the ANSI code page and UTF-8 (SDL speaks UTF-8).
std::string Win32Shim_AnsiToUtf8(const std::string& text);
std::string Win32Shim_Utf8ToAnsi(const std::string& text);
// Input contexts belong to their window and die with it.
HIMC Win32Shim_CreateInputContext(HWND owner);
void Win32Shim_DestroyInputContext(HIMC context);
// The input method's side of the message pump (Ime.cpp). Editing posts the
// composition messages for SDL's pre-edit text (cursor in characters); a
// committed text becomes an IME result, unless the context is detached or it
// is plain ASCII typed with no composition open (false: post it as typed
// characters). A WM_IME_COMPOSITION taken from the queue makes its text the
// context's current one.
// A result always comes between a start and an end of a composition, one
// being opened for it when none is. The window losing the focus ends its
// open composition: the desktop's input method drops or commits it there.
void Win32Shim_ImeEditing(HWND hwnd, const std::string& utf8, int cursorCharacters);
bool Win32Shim_ImeResult(HWND hwnd, const std::string& ansi);
void Win32Shim_ImeFocusLost(HWND hwnd);
void Win32Shim_ImeMessageTaken(const MSG& msg);
