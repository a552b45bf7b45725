// Code-page conversion of the Win32 stand-in, over iconv.
//
// The ANSI code page (CP_ACP) is GBK (936) unless the environment variable
// QX_CODEPAGE names another number, e.g. QX_CODEPAGE=65001 for scripts and
// content written in UTF-8. Invalid input becomes U+FFFD (to UTF-16) or '?'
// (from UTF-16) instead of failing, as the flags-0 calls of the original do.
#pragma once

#include "win32/WinTypes.h"

#define CP_ACP 0u
#define CP_UTF8 65001u

UINT GetACP();
// Lengths are in bytes and WCHARs; -1 means zero-terminated (the terminator is
// converted and counted). A destination size of 0 asks for the needed size.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest, int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest, int destLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// Whether a byte opens a double-byte character of the ANSI code page: 0x81
// to 0xFE in GBK (the second byte then runs from 0x40 to 0xFE, so it may
// look like ASCII, '\\' included). Never true when the code page is UTF-8.
BOOL IsDBCSLeadByte(BYTE testChar);
