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
