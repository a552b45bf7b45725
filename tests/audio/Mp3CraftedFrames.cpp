#include "Mp3CraftedFrames.h"

#include "Mp3TestSupport.h"
#include "audio/Mp3HuffmanTables.h"

namespace {

const size_t kFrameBytes = 1044;

} // namespace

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
    bytes.resize(kFrameBytes);
    return bytes;
}

std::vector<uint8_t> silentLayer3Frame()
{
    return craftLayer3Frame(Mp3CraftedFrame{});
}

std::vector<uint8_t> pairLayer3Frame(int table, int x, int y, uint32_t code, int length)
{
    const Mp3PairTable& t = Mp3HuffmanTables::pair(table);
    Mp3CraftedFrame frame;
    frame.mainData.push_back({code, length});
    int bits = length;
    int values[2] = {x, y};
    for (int v : values) {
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
    g.part23Length = bits;
    g.bigValues = 1;
    g.tableSelect[0] = table;
    return craftLayer3Frame(frame);
}
