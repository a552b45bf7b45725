// Stepping through text in the ANSI code page by whole characters. Texts are
// byte strings that may hold NUL bytes and stray bytes, so every step is
// bounded by the text's size: a lead byte takes the byte after it when that
// can be a second byte (0x40 to 0xFE but 0x7F: ASCII letters, '@' and '\\'
// included; never a line end or NUL), else it stands alone; with the UTF-8
// code page a well-formed sequence is one character and any other byte
// stands alone.
// Everything that moves through text a character at a time (typed and
// committed characters, carets, deletion, selection, clipping, wrapping,
// path separators) goes through these, so that no step cuts a character.
#pragma once

#include <cstddef>
#include <string>

// The bytes of the character that starts at `at` (0 when `at` is at or past
// the end).
std::size_t Win32Shim_CharSize(const char* text, std::size_t size, std::size_t at);
// The start of the character that byte `at` belongs to (`size` when `at` is
// at or past the end). Characters are found from the last byte before `at`
// that can be no second byte (a line end, a space, a digit).
std::size_t Win32Shim_CharStart(const char* text, std::size_t size, std::size_t at);
// The start of the character before the boundary `at` (0 at 0).
std::size_t Win32Shim_CharBefore(const char* text, std::size_t size, std::size_t at);
// A character start below the boundary `at` (0 at 0), at or before
// Win32Shim_CharBefore, from which stepping forward with Win32Shim_CharSize
// meets `at`. Found without walking the characters in between, so a walk
// back through a long text goes a run at a time: each run is crossed once
// backward to find this and once forward, where Win32Shim_CharBefore at
// every step would cross the whole run again.
std::size_t Win32Shim_CharSyncBefore(const char* text, std::size_t size, std::size_t at);

inline std::size_t Win32Shim_CharSize(const std::string& text, std::size_t at)
{
    return Win32Shim_CharSize(text.data(), text.size(), at);
}
inline std::size_t Win32Shim_CharStart(const std::string& text, std::size_t at)
{
    return Win32Shim_CharStart(text.data(), text.size(), at);
}
inline std::size_t Win32Shim_CharBefore(const std::string& text, std::size_t at)
{
    return Win32Shim_CharBefore(text.data(), text.size(), at);
}
inline std::size_t Win32Shim_CharSyncBefore(const std::string& text, std::size_t at)
{
    return Win32Shim_CharSyncBefore(text.data(), text.size(), at);
}
