#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Hand-built Layer III frames: MPEG-1, 44.1 kHz, mono, 320 kbit/s, no CRC
// (1044 bytes each).
struct Mp3CraftedGranule {
    int part23Length = 0;
    int bigValues = 0;
    int globalGain = 170;
    int scalefacCompress = 0;
    bool windowSwitching = false;
    int blockType = 0;
    int tableSelect[3] = {0, 0, 0};
    int region0Count = 15;
    int region1Count = 7;
    int count1Table = 1;
};

struct Mp3CraftedFrame {
    int mainDataBegin = 0;
    Mp3CraftedGranule granules[2];
    // (code, bit count) pieces of the main data, in order.
    std::vector<std::pair<uint32_t, int>> mainData;
};

std::vector<uint8_t> craftLayer3Frame(const Mp3CraftedFrame& frame);
// A frame whose granules carry no data.
std::vector<uint8_t> silentLayer3Frame();
// A frame whose first granule holds the pair (x, y) coded with `table`
// from the given code word; signs positive, escape bits when x or y >= 15.
std::vector<uint8_t> pairLayer3Frame(int table, int x, int y, uint32_t code, int length, int globalGain = 170);

// A Layer I frame (MPEG-1, 44.1 kHz, 384 kbit/s, 416 bytes) filled with
// random allocations, scale factors and samples drawn from `seed`; stereo
// frames use joint stereo with a bound of 16 subbands.
std::vector<uint8_t> randomLayer1Frame(uint32_t seed, int channels);
