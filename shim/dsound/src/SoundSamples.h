#pragma once

#include <cstdint>
#include <cstdlib>

#include "win32/WinTypes.h"

// The sample bytes of a secondary buffer, shared by every duplicate made of
// it: a file decoded once plays from many buffers, each with its own cursor,
// volume and pan, and the bytes go with the last of them.
struct SoundSamples {
    // Takes over bytes allocated with malloc or calloc.
    SoundSamples(uint8_t* data, DWORD size) : bytes(data), size(size) {}
    ~SoundSamples() { std::free(bytes); }
    SoundSamples(const SoundSamples&) = delete;
    SoundSamples& operator=(const SoundSamples&) = delete;

    uint8_t* const bytes;
    const DWORD size;
    // Locks any of the sharing buffers holds, behind the mixer's lock: while
    // one of them writes, none of them is mixed.
    int locks = 0;
};
