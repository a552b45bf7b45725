#pragma once

#include <cstdint>
#include <vector>

// Streams of valid Layer III frames with random content: block types
// (long, start, short, mixed, stop), scale factors, table choices, values
// and count-1 quadruples, so that stereo modes and block types that the
// encoders here never produce can be compared against the reference.
struct Mp3RandomStreamConfig {
    bool mpeg1 = true;  // MPEG-1 44.1 kHz 320 kbit/s, else MPEG-2 24 kHz 160 kbit/s
    int channels = 2;
    bool jointStereo = true;
    int modeExtension = 3;  // bit 0 intensity, bit 1 mid/side
    bool windowSwitching = true;
    bool mpeg25 = false;  // with mpeg1 false: MPEG-2.5 8 kHz 64 kbit/s instead
    bool mixedBlocks = true;
};

std::vector<uint8_t> randomLayer3Stream(uint32_t seed, const Mp3RandomStreamConfig& config, int frames);
