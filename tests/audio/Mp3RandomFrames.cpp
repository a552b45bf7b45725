/*
 * Generates Layer III streams from a seed, with content that is random but kept within the rules
 * of the format. For each frame the block types and scale factor sharing are drawn first, then
 * fillGranule encodes each granule into a bit buffer of its own, and only then are header, side
 * information and buffers joined. One generator runs through the whole stream, so adding, dropping
 * or reordering a draw changes everything after it for the same seed.
 */
#include "Mp3RandomFrames.h"

#include <algorithm>

#include "Mp3TestSupport.h"
#include "audio/Mp3HuffmanTables.h"

namespace {

// Band edges in spectral lines, from 0 to 576. The short tables count the lines of one window, so
// their 192 stands for three times as many.
const int kLong44[23] = {0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
                         74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576};
const int kShort44[14] = {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192};
const int kLong24[23] = {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                         114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576};
const int kShort24[14] = {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192};
const int kLong8[23] = {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
                        232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576};
const int kShort8[14] = {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192};
const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
// Scale factor counts by table, block kind (long, short, mixed) and group. Each row adds up to 21,
// 36 or 33 for the three kinds.
const int kLsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
// Tables 4 and 14 are left out because the standard does not define them.
const int kUsableTables[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16,
                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// Indexed by the quadruple as a 4-bit number, the first value in the highest bit.
const uint8_t kQuadLengths[16] = {1, 4, 4, 5, 4, 6, 5, 6, 4, 5, 5, 6, 5, 6, 6, 6};
const uint8_t kQuadCodes[16] = {1, 5, 4, 5, 6, 5, 4, 4, 7, 3, 6, 0, 7, 2, 3, 1};

class Random {
public:
    explicit Random(uint32_t seed) : mState(seed * 2654435761u + 12345u) {}
    uint32_t below(uint32_t range)
    {
        mState = mState * 1664525u + 1013904223u;
        // A range of 0 gives 0 instead of dividing by zero, and the state has moved on all the
        // same.
        return range ? (mState >> 8) % range : 0;
    }
    bool chance(int percent) { return int(below(100)) < percent; }

private:
    uint32_t mState;
};

struct Granule {
    int part23 = 0;
    int bigValues = 0;
    int globalGain = 0;
    int scalefacCompress = 0;
    bool switching = false;
    int blockType = 0;
    bool mixed = false;
    int table[3] = {0, 0, 0};
    int subblockGain[3] = {0, 0, 0};
    int region0 = 0;
    int region1 = 0;
    bool preflag = false;
    bool scale = false;
    int count1Table = 0;
    // Holds scale factors, pairs and quadruples as one bit string. It can end in the middle of a
    // byte, so `part23` gives its true length.
    Mp3BitWriter data;
};

// Scale-factor field widths of one granule, in stream order.
std::vector<int> scaleFactorWidths(const Mp3RandomStreamConfig& config, const Granule& g, int channel, int granule,
                                   int scfsi)
{
    std::vector<int> widths;
    bool isShort = g.switching && g.blockType == 2;
    if (config.mpeg1) {
        int s1 = kSlen1[g.scalefacCompress];
        int s2 = kSlen2[g.scalefacCompress];
        if (isShort) {
            if (g.mixed) {
                // Mixed blocks have 8 long bands, then 3 short bands of 3 windows, which makes 17
                // fields where a pure short block has 18.
                widths.insert(widths.end(), 8, s1);
                widths.insert(widths.end(), 9, s1);
            } else {
                widths.insert(widths.end(), 18, s1);
            }
            widths.insert(widths.end(), 18, s2);
            return widths;
        }
        const int groups[4] = {6, 5, 5, 5};
        for (int group = 0; group < 4; ++group) {
            // A set bit means granule 1 reuses that group from granule 0 and sends nothing: scfsi
            // 10 (binary 1010) skips groups 0 and 2.
            if (granule == 1 && (scfsi & (8 >> group))) {
                continue;
            }
            widths.insert(widths.end(), size_t(groups[group]), group < 2 ? s1 : s2);
        }
        return widths;
    }
    int slen[4] = {0, 0, 0, 0};
    int table = 0;
    int sfc = g.scalefacCompress;
    bool intensityRight = channel == 1 && config.jointStereo && (config.modeExtension & 1);
    if (!intensityRight) {
        // Without MPEG-1 the one number packs all widths as mixed-radix digits, and its range
        // picks the count table. For 399, 399 >> 4 = 24 gives widths 4 and 4, and the low bits 15
        // give 3 and 3.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
        } else if (sfc < 500) {
            int s = sfc - 400;
            slen[0] = (s >> 2) / 5;
            slen[1] = (s >> 2) % 5;
            slen[2] = s & 3;
            table = 1;
        } else {
            int s = sfc - 500;
            slen[0] = s / 3;
            slen[1] = s % 3;
            table = 2;
        }
    } else {
        // The lowest bit has no part in the widths, so 188 and 189 both give 94, which splits into
        // 2, 3 and 4.
        int s = sfc >> 1;
        if (s < 180) {
            slen[0] = s / 36;
            slen[1] = (s % 36) / 6;
            slen[2] = (s % 36) % 6;
            table = 3;
        } else if (s < 244) {
            s -= 180;
            slen[0] = (s & 63) >> 4;
            slen[1] = (s & 15) >> 2;
            slen[2] = s & 3;
            table = 4;
        } else {
            s -= 244;
            slen[0] = s / 3;
            slen[1] = s % 3;
            table = 5;
        }
    }
    int block = isShort ? (g.mixed ? 2 : 1) : 0;
    for (int group = 0; group < 4; ++group) {
        widths.insert(widths.end(), size_t(kLsfCounts[table][block][group]), slen[group]);
    }
    return widths;
}

void writePairValue(Mp3BitWriter& w, int value, int linbits)
{
    // Writes what follows the code word, which the caller has already put: first the escape bits,
    // then the sign. Zero gets no sign bit, and with linbits a magnitude of 15 still writes an
    // escape field of 0.
    int magnitude = std::abs(value);
    if (linbits && magnitude >= 15) {
        w.put(uint32_t(magnitude - 15), linbits);
    }
    if (magnitude) {
        w.put(value < 0 ? 1 : 0, 1);
    }
}

void fillGranule(Random& random, const Mp3RandomStreamConfig& config, Granule& g, int channel, int granule, int scfsi,
                 int budget)
{
    const int* longBands = config.mpeg1 ? kLong44 : (config.mpeg25 ? kLong8 : kLong24);
    const int* shortBands = config.mpeg1 ? kShort44 : (config.mpeg25 ? kShort8 : kShort24);
    g.globalGain = 110 + int(random.below(60));
    g.scalefacCompress = int(random.below(config.mpeg1 ? 16 : 512));
    if (!config.mpeg1 && channel == 1 && config.jointStereo && (config.modeExtension & 1)) {
        // Intensity positions of the right channel get fields of 1 to 5
        // bits: with zero-width fields the reference decoder leaves the
        // lowest band alone, a corner no encoder reaches.
        int a = 1 + int(random.below(4));
        int b = 1 + int(random.below(5));
        int c = 1 + int(random.below(5));
        // Packs the widths the way scaleFactorWidths takes them apart. The largest value is 4 * 36
        // + 5 * 6 + 5 = 179, which stays below the limit of 180 for this layout.
        g.scalefacCompress = (a * 36 + b * 6 + c) * 2 + int(random.below(2));
    }
    g.preflag = config.mpeg1 && random.chance(30);
    g.scale = random.chance(40);
    g.count1Table = int(random.below(2));
    int region1Start;
    int region2Start;
    if (g.switching) {
        for (int w = 0; w < 3; ++w) {
            g.subblockGain[w] = int(random.below(8));
        }
        // With window switching the stream has no region counts, so the border follows from the
        // block type and must match what a decoder assumes. Region 2 stays empty, which is why
        // only two tables are drawn.
        region1Start = g.blockType == 2 ? (g.mixed ? 36 : shortBands[3] * 3) : longBands[8];
        region2Start = 576;
    } else {
        g.region0 = int(random.below(16));
        g.region1 = int(random.below(8));
        region1Start = longBands[std::min(g.region0 + 1, 22)];
        region2Start = longBands[std::min(g.region0 + g.region1 + 2, 22)];
    }
    for (int r = 0; r < (g.switching ? 2 : 3); ++r) {
        g.table[r] = kUsableTables[random.below(sizeof(kUsableTables) / sizeof(kUsableTables[0]))];
    }
    // The right channel of an intensity stream stays narrow so that the
    // intensity bands above it get used.
    int widest = (channel == 1 && config.jointStereo && (config.modeExtension & 1)) ? 60 : 200;
    int maxPairs = int(random.below(uint32_t(widest / 2)));
    // Each retry halves the pairs until the granule fits its budget. Even the highest draw, 99,
    // goes 49, 24, 12, 6, 3, 1, 0, so the eighth attempt has no pairs at all.
    for (int attempt = 0; attempt < 8; ++attempt, maxPairs /= 2) {
        // Attempts work on a copy, so each one starts from the same state and draws the same scale
        // factors; the caller's generator moves on only when an attempt is accepted.
        Random local = random;
        g.data = Mp3BitWriter();
        // Intensity positions above 7 have no meaning in MPEG-1 (7 itself
        // marks a band as not intensity coded); encoders never write them.
        bool intensityRight = config.mpeg1 && channel == 1 && config.jointStereo && (config.modeExtension & 1);
        for (int width : scaleFactorWidths(config, g, channel, granule, scfsi)) {
            // A width of 0 gives a range of 1, so the value is 0 and fits its empty field.
            uint32_t range = 1u << width;
            g.data.put(local.below(intensityRight ? std::min(range, 8u) : range), width);
        }
        g.bigValues = maxPairs;
        int bigEnd = maxPairs * 2;
        // Regions are cut off where the pairs end: borders 16 and 30 with 10 pairs give ends 16,
        // 20 and 20. All borders are even, so steps of two lines meet them exactly.
        int ends[3] = {std::min(region1Start, bigEnd), std::min(std::max(region2Start, region1Start), bigEnd), bigEnd};
        ends[1] = std::max(ends[1], ends[0]);
        int line = 0;
        for (int r = 0; r < 3; ++r) {
            const Mp3PairTable& t = Mp3HuffmanTables::pair(g.table[r]);
            for (; line < ends[r]; line += 2) {
                // A table without codes spends no bits and its lines are zero, but they still
                // count towards the region.
                if (!t.codes) {
                    continue;
                }
                int limit = t.size - 1;
                int x = int(local.below(uint32_t(limit + 1)));
                int y = local.chance(50) ? 0 : int(local.below(uint32_t(limit + 1)));
                int index = x * t.size + y;
                g.data.put(t.codes[index], t.lengths[index]);
                int ex = x;
                int ey = y;
                if (t.linbits && x == 15) {
                    // The addition fits the escape field: 4 linbits allow 15 to 30. Wider fields
                    // are held to 78, so values stay moderate.
                    ex += int(local.below(std::min(1u << t.linbits, 64u)));
                }
                if (t.linbits && y == 15) {
                    ey += int(local.below(std::min(1u << t.linbits, 64u)));
                }
                writePairValue(g.data, local.chance(50) ? ex : -ex, t.linbits);
                writePairValue(g.data, local.chance(50) ? ey : -ey, t.linbits);
            }
        }
        int quads = int(local.below(24));
        for (int q = 0; q < quads && line + 4 <= 576; ++q, line += 4) {
            int value = int(local.below(16));
            if (g.count1Table == 0) {
                g.data.put(kQuadCodes[value], kQuadLengths[value]);
            } else {
                // The second table is the 4-bit complement: 0 is sent as 1111 and 15 as 0000.
                g.data.put(uint32_t(15 - value), 4);
            }
            for (int bit = 3; bit >= 0; --bit) {
                // Only nonzero values get a sign, in the order of the quadruple: value 10 (binary
                // 1010) is followed by two sign bits.
                if (value & (1 << bit)) {
                    g.data.put(local.below(2), 1);
                }
            }
        }
        if (int(g.data.bitCount()) <= budget) {
            random = local;
            g.part23 = int(g.data.bitCount());
            return;
        }
    }
    // Nothing fitted, so the granule is sent empty. scalefacCompress has to be 0 as well, since it
    // makes all widths zero; otherwise a decoder would expect scale factors that are not there.
    g.data = Mp3BitWriter();
    g.bigValues = 0;
    g.part23 = 0;
    g.scalefacCompress = 0;
}

}  // namespace

std::vector<uint8_t> randomLayer3Stream(uint32_t seed, const Mp3RandomStreamConfig& config, int frames)
{
    Random random(seed);
    std::vector<uint8_t> stream;
    int granules = config.mpeg1 ? 2 : 1;
    int channels = config.channels;
    size_t frameBytes = config.mpeg1 ? 1044 : (config.mpeg25 ? 576 : 480);
    int sideBytes = config.mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    // An equal share of the bits after header and side information: MPEG-1 stereo has (1044 - 4 -
    // 32) * 8 / 4 = 2016 per granule and channel. As no granule exceeds its share, every frame
    // holds all its own data.
    int budget = int((frameBytes - 4 - size_t(sideBytes)) * 8) / (granules * channels);
    for (int f = 0; f < frames; ++f) {
        // Indexed by granule, then channel. Entries that the configuration does not use keep their
        // defaults, so the short-block test below can read both granules in any case.
        Granule g[2][2];
        int scfsi[2] = {0, 0};
        for (int ch = 0; ch < channels; ++ch) {
            for (int gr = 0; gr < granules; ++gr) {
                Granule& x = g[gr][ch];
                if (ch == 1 && config.jointStereo) {
                    // Joint stereo works on lines of both channels at once:
                    // encoders give both the same block type.
                    x.switching = g[gr][0].switching;
                    x.blockType = g[gr][0].blockType;
                    x.mixed = g[gr][0].mixed;
                    continue;
                }
                x.switching = config.windowSwitching && random.chance(35);
                if (x.switching) {
                    x.blockType = 1 + int(random.below(3));
                    // The chance is drawn before mixedBlocks is looked at, so turning that option
                    // off does not shift the random sequence at this point.
                    x.mixed = x.blockType == 2 && random.chance(40) && config.mixedBlocks;
                }
            }
            bool anyShort =
                (g[0][ch].switching && g[0][ch].blockType == 2) || (g[1][ch].switching && g[1][ch].blockType == 2);
            // Sharing works on long-block groups only, so one short granule rules it out for the
            // channel.
            scfsi[ch] = (config.mpeg1 && !anyShort) ? int(random.below(16)) : 0;
        }
        for (int gr = 0; gr < granules; ++gr) {
            for (int ch = 0; ch < channels; ++ch) {
                // Must run before the side information is written, which needs the final bit
                // counts and a bigValues that retries may have lowered.
                fillGranule(random, config, g[gr][ch], ch, gr, scfsi[ch], budget);
            }
        }
        Mp3BitWriter w;
        w.put(config.mpeg1 ? 0xFFFB : (config.mpeg25 ? 0xFFE3 : 0xFFF3), 16);
        w.put(config.mpeg1 ? 0xE0 : (config.mpeg25 ? 0x88 : 0xE4), 8);
        int mode = channels == 1 ? 3 : (config.jointStereo ? 1 : 0);
        // Joint stereo with extension 3 gives 1 << 6 | 3 << 4 = 0x70.
        w.put(uint32_t(mode << 6 | (config.jointStereo ? config.modeExtension : 0) << 4), 8);
        if (config.mpeg1) {
            w.put(0, 9);
            // Filler that brings the side information to whole bytes: for MPEG-1 stereo 9 + 3 + 8
            // + 4 * 59 = 256 bits, the 32 bytes counted in sideBytes.
            w.put(0, channels == 1 ? 5 : 3);
            for (int ch = 0; ch < channels; ++ch) {
                w.put(uint32_t(scfsi[ch]), 4);
            }
        } else {
            w.put(0, 8);
            w.put(0, channels == 1 ? 1 : 2);
        }
        for (int gr = 0; gr < granules; ++gr) {
            for (int ch = 0; ch < channels; ++ch) {
                const Granule& x = g[gr][ch];
                w.put(uint32_t(x.part23), 12);
                w.put(uint32_t(x.bigValues), 9);
                w.put(uint32_t(x.globalGain), 8);
                w.put(uint32_t(x.scalefacCompress), config.mpeg1 ? 4 : 9);
                w.put(x.switching ? 1 : 0, 1);
                // Both forms take 22 bits, so the fields after them keep their place.
                if (x.switching) {
                    w.put(uint32_t(x.blockType), 2);
                    w.put(x.mixed ? 1 : 0, 1);
                    w.put(uint32_t(x.table[0]), 5);
                    w.put(uint32_t(x.table[1]), 5);
                    for (int s = 0; s < 3; ++s) {
                        w.put(uint32_t(x.subblockGain[s]), 3);
                    }
                } else {
                    for (int r = 0; r < 3; ++r) {
                        w.put(uint32_t(x.table[r]), 5);
                    }
                    w.put(uint32_t(x.region0), 4);
                    w.put(uint32_t(x.region1), 3);
                }
                if (config.mpeg1) {
                    w.put(x.preflag ? 1 : 0, 1);
                }
                w.put(x.scale ? 1 : 0, 1);
                w.put(uint32_t(x.count1Table), 1);
            }
        }
        for (int gr = 0; gr < granules; ++gr) {
            for (int ch = 0; ch < channels; ++ch) {
                Granule& x = g[gr][ch];
                std::vector<uint8_t>& bytes = x.data.bytes();
                size_t bits = x.data.bitCount();
                for (size_t i = 0; i < bits; ++i) {
                    // Granules follow each other without byte alignment, so bits are copied
                    // singly, highest first: bit 10 is byte 1 shifted right by 5. Unused bits of
                    // the last byte stay behind.
                    w.put((bytes[i / 8] >> (7 - i % 8)) & 1, 1);
                }
            }
        }
        w.padTo(frameBytes);
        std::vector<uint8_t>& bytes = w.bytes();
        // Needs at least frameBytes bytes in the buffer, so the padding has to come first.
        stream.insert(stream.end(), bytes.begin(), bytes.begin() + long(frameBytes));
    }
    return stream;
}
