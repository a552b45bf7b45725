#include "Mp3CraftedFrames.h"

#include "Mp3TestSupport.h"
#include "audio/Mp3HuffmanTables.h"

namespace {

// 144 * 320000 / 44100 = 1044.9, rounded down because the frames carry no padding slot.
const size_t kFrameBytes = 1044;

}  // namespace

std::vector<uint8_t> craftLayer3Frame(const Mp3CraftedFrame& frame)
{
    Mp3BitWriter w;
    w.put(0xFFFB, 16);
    w.put(0xE0, 8);
    w.put(0xC0, 8);
    w.put(uint32_t(frame.mainDataBegin), 9);
    w.put(0, 5);
    w.put(0, 4);
    for (const Mp3CraftedGranule& g : frame.granules) {
        w.put(uint32_t(g.part23Length), 12);
        w.put(uint32_t(g.bigValues), 9);
        w.put(uint32_t(g.globalGain), 8);
        w.put(uint32_t(g.scalefacCompress), 4);
        w.put(g.windowSwitching ? 1 : 0, 1);
        // Both branches write 22 bits, so a granule takes 59 bits either way and the side
        // information is 18 + 2 * 59 = 136 bits, or 17 bytes.
        if (g.windowSwitching) {
            w.put(uint32_t(g.blockType), 2);
            w.put(0, 1);
            w.put(uint32_t(g.tableSelect[0]), 5);
            w.put(uint32_t(g.tableSelect[1]), 5);
            w.put(0, 9);
        } else {
            for (int r = 0; r < 3; ++r) {
                w.put(uint32_t(g.tableSelect[r]), 5);
            }
            w.put(uint32_t(g.region0Count), 4);
            w.put(uint32_t(g.region1Count), 3);
        }
        w.put(0, 1);
        w.put(0, 1);
        w.put(uint32_t(g.count1Table), 1);
    }
    for (const auto& piece : frame.mainData) {
        w.put(piece.first, piece.second);
    }
    w.padTo(kFrameBytes);
    std::vector<uint8_t> bytes = w.bytes();
    // Fixes the size even if the pieces ran past the frame; the excess is cut off.
    bytes.resize(kFrameBytes);
    return bytes;
}

std::vector<uint8_t> silentLayer3Frame()
{
    return craftLayer3Frame(Mp3CraftedFrame{});
}

std::vector<uint8_t> pairLayer3Frame(int table, int x, int y, uint32_t code, int length, int globalGain)
{
    const Mp3PairTable& t = Mp3HuffmanTables::pair(table);
    Mp3CraftedFrame frame;
    frame.mainData.push_back({code, length});
    int bits = length;
    int values[2] = {x, y};
    for (int v : values) {
        // The code word stands for 15 at most and the rest follows in linbits: 20 is sent as 15
        // plus 5, and 15 itself still needs a field holding 0.
        if (t.linbits && v >= 15) {
            frame.mainData.push_back({uint32_t(v - 15), t.linbits});
            bits += t.linbits;
        }
        if (v) {
            frame.mainData.push_back({0, 1});
            ++bits;
        }
    }
    Mp3CraftedGranule& g = frame.granules[0];
    // Must be the exact count, because a decoder reads bits left over after the pair as count-1
    // quadruples.
    g.part23Length = bits;
    g.bigValues = 1;
    g.globalGain = globalGain;
    g.tableSelect[0] = table;
    return craftLayer3Frame(frame);
}

std::vector<uint8_t> randomLayer1Frame(uint32_t seed, int channels)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so they are dropped.
        return (state >> 8) % range;
    };
    const size_t frameBytes = 416;  // 48 * 384000 / 44100, rounded down to 4
    Mp3BitWriter w;
    w.put(0xFFFF, 16);
    w.put(0xC0, 8);                         // 384 kbit/s, 44.1 kHz, no padding
    w.put(channels == 1 ? 0xC0 : 0x70, 8);  // single channel, or joint stereo with bound 16
    int bound = channels == 1 ? 32 : 16;
    int allocation[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            // Only the lower subbands carry samples, and few bits each, so
            // the frame holds them.
            int a = sb < 20 ? int(next(5)) : 0;
            // At most 4, so 5 bits a sample: the fullest stereo frame needs 32 + 192 + 240 + 2160
            // = 2624 bits, or 328 of the 416 bytes.
            allocation[ch][sb] = a;
            w.put(uint32_t(a), 4);
        }
        if (sb >= bound) {
            // Above the bound both channels share allocation and samples, but each still has its
            // own scale factor, so the next loop needs both entries.
            allocation[1][sb] = allocation[0][sb];
        }
    }
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb]) {
                w.put(8 + next(30), 6);
            }
        }
    }
    for (int row = 0; row < 12; ++row) {
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                int a = allocation[ch][sb];
                if (a) {
                    // Allocation 1 means 2-bit samples, drawn from 0 to 2.
                    int bits = a + 1;
                    // All ones is not a valid sample code.
                    w.put(next((1u << bits) - 1), bits);
                }
            }
        }
    }
    w.padTo(frameBytes);
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(frameBytes);
    return bytes;
}
