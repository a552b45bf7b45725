#pragma once

#include <cstdint>

#include "SoundSamples.h"

// What the mixer reads of one secondary buffer. Every field sits behind the
// mixer's lock; the sample bytes are written by a buffer's owner only while
// they are locked, and the mixer skips a voice whose bytes are locked.
struct SoundVoice {
    // Kept alive by the buffer the voice belongs to.
    const SoundSamples* samples = nullptr;
    const uint8_t* data = nullptr;
    uint32_t frames = 0;
    int channels = 2;
    int bits = 16;
    // Rate of the data and rate it plays at.
    uint32_t sourceRate = 44100;
    uint32_t playRate = 44100;

    bool playing = false;
    bool looping = false;
    // Play cursor in frames, 32.32 fixed point: the fraction carries the
    // rate conversion from one period to the next.
    uint64_t position = 0;
    // Linear gains from the volume and pan laws.
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};
