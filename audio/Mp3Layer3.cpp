#include "audio/Mp3Layer3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/Mp3BitCache.h"
#include "audio/Mp3BitReader.h"
#include "audio/Mp3Cpu.h"
#include "audio/Mp3Huffman.h"
#include "audio/Mp3HuffmanTables.h"
#include "audio/Mp3Synthesis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const double kPi = 3.14159265358979323846;

// Scale-factor band edges per sample rate (44.1, 48, 32, 22.05, 24, 16,
// 11.025, 12, 8 kHz); short bands count lines of one window.
const int kLongBands[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};
const int kShortBands[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};
const int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const int kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                          {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// Low-sampling-rate scale-factor counts per slen group: [table][long,
// short, mixed][group].
const int kLsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
const float kAliasCoefficients[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

struct GranuleChannel {
    int part23Length;
    int bigValues;
    int globalGain;
    int scalefacCompress;
    bool windowSwitching;
    int blockType;
    bool mixed;
    int tableSelect[3];
    int subblockGain[3];
    int region1Start;
    int region2Start;
    bool preflag;
    bool scalefacScale;
    int count1Table;
};

struct SideInfo {
    int mainDataBegin;
    int scfsi[2];
    GranuleChannel channel[2][2];
};

// Scale factors of one channel; the long ones persist across the two
// MPEG-1 granules so that shared groups can be reused.
struct ScaleFactors {
    int longBands[22];
    int shortBands[13][3];
    int intensityScale;
};

struct Tables {
    static const int kLowestGain = -512;
    static const int kGainCount = 576;

    float power43[129];
    float quarterPowers[4];
    // 2^(q / 4) for q from kLowestGain on.
    float gains[kGainCount];
    // Indexed [input line][output], so that one input line updates a
    // contiguous run of outputs. The long transform needs only outputs 0-8
    // and 18-26: the others mirror them.
    float longCos[18][18];
    float shortCos[6][12];
    float window[4][36];
    float aliasCs[8];
    float aliasCa[8];
    // Count-1 quads: the non-zero values among v, w, x, y, and the four
    // values as 0 or +-1 for each pattern of their sign bits (first value's
    // sign highest).
    int quadCounts[16];
    float quadValues[16][16][4];
    // Count-1 code words by their first six bits, for tables A and B: the
    // quad, its code length and the count of sign bits after it.
    struct QuadCode {
        uint8_t quad;
        uint8_t length;
        uint8_t signs;
    };
    QuadCode quadCodes[2][64];
    // The most bits one pair of each table can take with its escape and
    // sign bits.
    int pairBits[32];

    Tables()
    {
        for (int quad = 0; quad < 16; ++quad) {
            int count = 0;
            for (int i = 0; i < 4; ++i) {
                count += (quad >> i) & 1;
            }
            quadCounts[quad] = count;
            for (int signs = 0; signs < 16; ++signs) {
                int next = count;
                for (int i = 0; i < 4; ++i) {
                    float value = 0.0f;
                    if ((quad >> (3 - i)) & 1) {
                        --next;
                        value = ((signs >> next) & 1) ? -1.0f : 1.0f;
                    }
                    quadValues[quad][signs][i] = value;
                }
            }
        }
        const Mp3Huffman& huffman = Mp3Huffman::instance();
        for (int first = 0; first < 64; ++first) {
            int length = 0;
            int quad = huffman.decodeQuadA(uint64_t(first) << 58, length);
            quadCodes[0][first] = {uint8_t(quad), uint8_t(length), uint8_t(quadCounts[quad])};
            quad = 15 - (first >> 2);
            quadCodes[1][first] = {uint8_t(quad), uint8_t(4), uint8_t(quadCounts[quad])};
        }
        for (int table = 0; table < 32; ++table) {
            const Mp3PairTable& pair = Mp3HuffmanTables::pair(table);
            int longest = 0;
            for (int i = 0; pair.codes && i < pair.size * pair.size; ++i) {
                longest = std::max(longest, int(pair.lengths[i]));
            }
            pairBits[table] = longest + 2 * (pair.linbits + 1);
        }
        for (int i = 0; i <= 128; ++i) {
            power43[i] = float(std::pow(double(i), 4.0 / 3.0));
        }
        for (int i = 0; i < 4; ++i) {
            quarterPowers[i] = float(std::pow(2.0, i / 4.0));
        }
        for (int i = 0; i < kGainCount; ++i) {
            int quarters = kLowestGain + i;
            gains[i] = std::ldexp(quarterPowers[quarters & 3], quarters >> 2);
        }
        for (int m = 0; m < 18; ++m) {
            int i = m < 9 ? m : m + 9;
            for (int k = 0; k < 18; ++k) {
                longCos[k][m] = float(std::cos(kPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
            }
        }
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 6; ++k) {
                shortCos[k][i] = float(std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
            }
        }
        for (int i = 0; i < 36; ++i) {
            window[0][i] = float(std::sin(kPi / 36.0 * (i + 0.5)));
        }
        for (int i = 0; i < 18; ++i) {
            window[1][i] = window[0][i];
            window[3][i + 18] = window[0][i + 18];
        }
        for (int i = 18; i < 24; ++i) {
            window[1][i] = 1.0f;
        }
        for (int i = 24; i < 30; ++i) {
            window[1][i] = float(std::sin(kPi / 12.0 * (i - 18 + 0.5)));
        }
        for (int i = 30; i < 36; ++i) {
            window[1][i] = 0.0f;
        }
        for (int i = 0; i < 6; ++i) {
            window[3][i] = 0.0f;
        }
        for (int i = 6; i < 12; ++i) {
            window[3][i] = float(std::sin(kPi / 12.0 * (i - 6 + 0.5)));
        }
        for (int i = 12; i < 18; ++i) {
            window[3][i] = 1.0f;
        }
        for (int i = 0; i < 12; ++i) {
            window[2][i] = float(std::sin(kPi / 12.0 * (i + 0.5)));
        }
        for (int i = 0; i < 8; ++i) {
            double c = kAliasCoefficients[i];
            aliasCs[i] = float(1.0 / std::sqrt(1.0 + c * c));
            aliasCa[i] = float(c / std::sqrt(1.0 + c * c));
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

float powerOfTwoQuarter(int quarters)
{
    // floor division so that the fraction index stays in 0..3.
    int whole = quarters >> 2;
    return std::ldexp(tables().quarterPowers[quarters & 3], whole);
}

bool readGranuleChannel(Mp3BitReader& reader, const Mp3Header& header, GranuleChannel& gc)
{
    bool lsf = header.isLowSamplingRate();
    int rate = header.sampleRateIndex();
    gc.part23Length = int(reader.read(12));
    gc.bigValues = int(reader.read(9));
    gc.globalGain = int(reader.read(8));
    gc.scalefacCompress = int(reader.read(lsf ? 9 : 4));
    gc.windowSwitching = reader.readBit();
    if (gc.bigValues > 288) {
        return false;
    }
    if (gc.windowSwitching) {
        gc.blockType = int(reader.read(2));
        gc.mixed = reader.readBit();
        gc.tableSelect[0] = int(reader.read(5));
        gc.tableSelect[1] = int(reader.read(5));
        gc.tableSelect[2] = 0;
        for (int w = 0; w < 3; ++w) {
            gc.subblockGain[w] = int(reader.read(3));
        }
        if (gc.blockType == 0) {
            return false;
        }
        // The first region ends after three short bands, after the long
        // part of a mixed block, or after eight long bands.
        if (gc.blockType == 2) {
            gc.region1Start = gc.mixed ? 36 : kShortBands[rate][3] * 3;
        } else {
            gc.region1Start = kLongBands[rate][8];
        }
        gc.region2Start = 576;
    } else {
        gc.blockType = 0;
        gc.mixed = false;
        for (int r = 0; r < 3; ++r) {
            gc.tableSelect[r] = int(reader.read(5));
        }
        gc.subblockGain[0] = gc.subblockGain[1] = gc.subblockGain[2] = 0;
        int region0 = int(reader.read(4));
        int region1 = int(reader.read(3));
        gc.region1Start = kLongBands[rate][std::min(region0 + 1, 22)];
        gc.region2Start = kLongBands[rate][std::min(region0 + region1 + 2, 22)];
    }
    gc.preflag = lsf ? false : reader.readBit();
    gc.scalefacScale = reader.readBit();
    gc.count1Table = int(reader.read(1));
    int bigEnd = gc.bigValues * 2;
    gc.region1Start = std::min(gc.region1Start, bigEnd);
    gc.region2Start = std::min(std::max(gc.region2Start, gc.region1Start), bigEnd);
    return true;
}

bool readSideInfo(Mp3BitReader& reader, const Mp3Header& header, SideInfo& si)
{
    int channels = header.channels();
    if (header.isMpeg1()) {
        si.mainDataBegin = int(reader.read(9));
        reader.skip(channels == 1 ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch) {
            si.scfsi[ch] = int(reader.read(4));
        }
        for (int gr = 0; gr < 2; ++gr) {
            for (int ch = 0; ch < channels; ++ch) {
                if (!readGranuleChannel(reader, header, si.channel[gr][ch])) {
                    return false;
                }
            }
        }
    } else {
        si.mainDataBegin = int(reader.read(8));
        reader.skip(channels == 1 ? 1 : 2);
        si.scfsi[0] = si.scfsi[1] = 0;
        for (int ch = 0; ch < channels; ++ch) {
            if (!readGranuleChannel(reader, header, si.channel[0][ch])) {
                return false;
            }
        }
    }
    return !reader.overrun();
}

bool isShort(const GranuleChannel& gc)
{
    return gc.windowSwitching && gc.blockType == 2;
}

// Long bands a mixed block keeps below its short part, which starts at
// short band 3. That is 36 lines everywhere but at 8 kHz, where the long
// part covers 72 lines so that the two parts meet.
int mixedLongBands(int rate)
{
    return rate < 3 ? 8 : 6;
}

void readScaleFactorsMpeg1(Mp3BitReader& reader, const GranuleChannel& gc, int scfsi, int granule, ScaleFactors& sf)
{
    int slen1 = kSlen[0][gc.scalefacCompress];
    int slen2 = kSlen[1][gc.scalefacCompress];
    if (isShort(gc)) {
        int firstShort = 0;
        if (gc.mixed) {
            for (int sfb = 0; sfb < 8; ++sfb) {
                sf.longBands[sfb] = int(reader.read(slen1));
            }
            firstShort = 3;
        }
        for (int sfb = firstShort; sfb < 12; ++sfb) {
            int bits = sfb < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) {
                sf.shortBands[sfb][w] = int(reader.read(bits));
            }
        }
        sf.shortBands[12][0] = sf.shortBands[12][1] = sf.shortBands[12][2] = 0;
        return;
    }
    static const int groupStart[5] = {0, 6, 11, 16, 21};
    for (int g = 0; g < 4; ++g) {
        if (granule == 1 && (scfsi & (8 >> g))) {
            continue;
        }
        int bits = g < 2 ? slen1 : slen2;
        for (int sfb = groupStart[g]; sfb < groupStart[g + 1]; ++sfb) {
            sf.longBands[sfb] = int(reader.read(bits));
        }
    }
    sf.longBands[21] = 0;
}

// Returns whether the preflag is set, which these streams derive from the
// scale-factor compression value.
bool readScaleFactorsLsf(Mp3BitReader& reader, const Mp3Header& header, const GranuleChannel& gc, int channel,
                         ScaleFactors& sf)
{
    int slen[4] = {0, 0, 0, 0};
    int table = 0;
    bool preflag = false;
    int sfc = gc.scalefacCompress;
    bool intensityRight = channel == 1 && header.mode() == Mp3Header::JOINT_STEREO && (header.modeExtension() & 1);
    sf.intensityScale = 0;
    if (!intensityRight) {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            table = 0;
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
            preflag = true;
        }
    } else {
        sf.intensityScale = sfc & 1;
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
    int block = isShort(gc) ? (gc.mixed ? 2 : 1) : 0;
    const int* counts = kLsfCounts[table][block];
    // Values come in stream order: long bands first (mixed blocks always
    // spend six values on them), then short bands three windows at a time.
    int longCount = block == 0 ? 21 : (block == 2 ? 6 : 0);
    int longIndex = 0;
    int shortIndex = block == 2 ? 3 * 3 : 0;
    for (int g = 0; g < 4; ++g) {
        for (int n = 0; n < counts[g]; ++n) {
            int value = int(reader.read(slen[g]));
            if (longIndex < longCount) {
                sf.longBands[longIndex++] = value;
            } else if (shortIndex < 36) {
                sf.shortBands[shortIndex / 3][shortIndex % 3] = value;
                ++shortIndex;
            }
        }
    }
    for (int sfb = longIndex; sfb < 22; ++sfb) {
        sf.longBands[sfb] = 0;
    }
    for (int sfb = shortIndex / 3; sfb < 13; ++sfb) {
        for (int w = 0; w < 3; ++w) {
            sf.shortBands[sfb][w] = 0;
        }
    }
    return preflag;
}

// Requantisation gains along the lines of one granule and channel: run r
// covers the lines up to end[r] with gain[r]. The runs cover all 576 lines
// and end on even lines (every band width is even).
struct GainRuns {
    int end[40];
    float gain[40];
    int count;

    void add(int lineEnd, float value)
    {
        end[count] = lineEnd;
        gain[count] = value;
        ++count;
    }
};

// 2^(quarters / 4); every exponent the side information can give is in
// the table.
float gainOf(int quarters)
{
    const Tables& t = tables();
    int index = quarters - Tables::kLowestGain;
    if (index >= 0 && index < Tables::kGainCount) {
        return t.gains[index];
    }
    return powerOfTwoQuarter(quarters);
}

GainRuns gainRuns(const GranuleChannel& gc, const ScaleFactors& sf, int rate)
{
    GainRuns runs;
    runs.count = 0;
    int multiplier = gc.scalefacScale ? 4 : 2;
    int base = gc.globalGain - 210;
    int longEnd = 576;
    int longBandCount = 22;
    if (isShort(gc)) {
        longBandCount = gc.mixed ? mixedLongBands(rate) : 0;
        longEnd = gc.mixed ? kLongBands[rate][longBandCount] : 0;
    }
    for (int sfb = 0; sfb < longBandCount; ++sfb) {
        int pre = gc.preflag ? kPretab[sfb] : 0;
        runs.add(std::min(kLongBands[rate][sfb + 1], longEnd), gainOf(base - multiplier * (sf.longBands[sfb] + pre)));
    }
    if (isShort(gc)) {
        int pos = longEnd;
        for (int sfb = gc.mixed ? 3 : 0; sfb < 13; ++sfb) {
            int width = kShortBands[rate][sfb + 1] - kShortBands[rate][sfb];
            for (int w = 0; w < 3; ++w) {
                pos = std::min(pos + width, 576);
                runs.add(pos, gainOf(base - 8 * gc.subblockGain[w] - multiplier * sf.shortBands[sfb][w]));
            }
        }
    }
    // Lines no band reaches stay zero.
    if (runs.count == 0 || runs.end[runs.count - 1] < 576) {
        runs.add(576, 0.0f);
    }
    return runs;
}

// Magnitude^(4/3) times the gain, negated when `negative` (0 or 1): the
// sign is set in the bits, as a branch on it would mispredict half the time.
inline float requantise(const float* power43, int magnitude, uint32_t negative, float gain)
{
    float scaled = (magnitude <= 128 ? power43[magnitude] : Mp3Layer3::power43(magnitude)) * gain;
    uint32_t bits;
    std::memcpy(&bits, &scaled, sizeof(bits));
    bits ^= negative << 31;
    std::memcpy(&scaled, &bits, sizeof(bits));
    return scaled;
}

// Decodes one big-value pair into magnitudes and sign flags; returns false
// when the bits match no code word. The cache holds the pair's bits.
inline bool readPair(Mp3BitCache& cache, const Mp3Huffman& huffman, int tableIndex, int linbits, int* magnitude,
                     uint32_t* negative)
{
    uint64_t window = cache.bits();
    int used = 0;
    int symbol = huffman.decodePair(window, tableIndex, used);
    if (symbol < 0) {
        return false;
    }
    window <<= used;
    int x = symbol >> 4;
    int y = symbol & 15;
    if (linbits && x == 15) {
        x += int(window >> (64 - linbits));
        window <<= linbits;
        used += linbits;
    }
    // A zero value has no sign bit.
    uint32_t hasSign = x != 0 ? 1u : 0u;
    negative[0] = uint32_t(window >> 63) & hasSign;
    window <<= hasSign;
    used += int(hasSign);
    if (linbits && y == 15) {
        y += int(window >> (64 - linbits));
        window <<= linbits;
        used += linbits;
    }
    hasSign = y != 0 ? 1u : 0u;
    negative[1] = uint32_t(window >> 63) & hasSign;
    used += int(hasSign);
    cache.skip(used);
    magnitude[0] = x;
    magnitude[1] = y;
    return true;
}

// Decodes the Huffman-coded values of one granule and channel and
// requantises them into xr; returns the count of lines that may be
// non-zero.
int readSpectrum(Mp3BitReader& reader, const GranuleChannel& gc, size_t endBit, const GainRuns& runs, float* xr)
{
    const Mp3Huffman& huffman = Mp3Huffman::instance();
    const Tables& t = tables();
    const float* power43 = t.power43;
    int run = 0;
    int pos = 0;
    int bigEnd = gc.bigValues * 2;
    int regionEnd[3] = {gc.region1Start, gc.region2Start, bigEnd};
    bool broken = false;
    Mp3BitCache cache(reader);
    for (int region = 0; region < 3 && !broken; ++region) {
        int tableIndex = gc.tableSelect[region];
        const Mp3PairTable& table = Mp3HuffmanTables::pair(tableIndex);
        int linbits = table.linbits;
        if (tableIndex == 0 || !table.codes) {
            // Table 0 codes zeros; the unused tables 4 and 14 are treated
            // as zeros too rather than read as garbage.
            for (; pos < regionEnd[region]; ++pos) {
                xr[pos] = 0.0f;
            }
            continue;
        }
        int pairBits = t.pairBits[tableIndex];
        // Region and gain-run ends are even, so pairs never straddle them.
        while (pos < regionEnd[region] && !broken) {
            while (pos >= runs.end[run]) {
                ++run;
            }
            float gain = runs.gain[run];
            int segmentEnd = std::min(regionEnd[region], runs.end[run]);
            while (pos < segmentEnd) {
                int magnitude[2];
                uint32_t negative[2];
                cache.ensure(pairBits);
                if (cache.position() >= endBit || !readPair(cache, huffman, tableIndex, linbits, magnitude, negative)) {
                    broken = true;
                    break;
                }
                xr[pos++] = requantise(power43, magnitude[0], negative[0], gain);
                xr[pos++] = requantise(power43, magnitude[1], negative[1], gain);
            }
        }
    }
    if (broken) {
        std::fill(xr + pos, xr + 576, 0.0f);
        reader.setPosition(endBit);
        return pos;
    }
    // A count-1 code word takes ten bits at most with its signs.
    const Tables::QuadCode* quadCodes = t.quadCodes[gc.count1Table];
    while (pos + 4 <= 576 && cache.position() < endBit) {
        cache.ensure(10);
        Tables::QuadCode code = quadCodes[cache.bits() >> 58];
        // One sign bit per non-zero value, in order.
        int signs = int((cache.bits() << code.length) >> 60) >> (4 - code.signs);
        cache.skip(code.length + code.signs);
        if (cache.position() > endBit) {
            // The last code word ran past this channel's data: it is not
            // part of the spectrum.
            break;
        }
        const float* values = t.quadValues[code.quad][signs];
        for (int i = 0; i < 4; i += 2) {
            while (pos >= runs.end[run]) {
                ++run;
            }
            float gain = runs.gain[run];
            xr[pos++] = values[i] * gain;
            xr[pos++] = values[i + 1] * gain;
        }
    }
    std::fill(xr + pos, xr + 576, 0.0f);
    reader.setPosition(endBit);
    return pos;
}

void midSide(float* left, float* right, int start, int end)
{
    // The four-wide path wants whole groups of four from a multiple of 4.
    int alignedStart = (start + 3) & ~3;
    int alignedEnd = end & ~3;
    if (alignedEnd <= alignedStart) {
        alignedStart = alignedEnd = end;
    }
    const float scale = 0.70710678118654752f;
    for (int i = start; i < alignedStart && i < end; ++i) {
        float m = left[i];
        float s = right[i];
        left[i] = (m + s) * scale;
        right[i] = (m - s) * scale;
    }
    if (alignedEnd > alignedStart) {
        if (Mp3Cpu::useSimd()) {
            Mp3Layer3::midSideSse2(left + alignedStart, right + alignedStart, alignedEnd - alignedStart);
        } else {
            Mp3Layer3::midSideScalar(left + alignedStart, right + alignedStart, alignedEnd - alignedStart);
        }
    }
    for (int i = std::max(alignedEnd, alignedStart); i < end; ++i) {
        float m = left[i];
        float s = right[i];
        left[i] = (m + s) * scale;
        right[i] = (m - s) * scale;
    }
}

struct IntensityFactors {
    float left;
    float right;
    bool legal;
};

IntensityFactors intensityFactors(const Mp3Header& header, int position, int intensityScale)
{
    if (header.isMpeg1()) {
        // Above 7 the ratio is undefined (and 9 divides by zero).
        if (position >= 7) {
            return {1.0f, 1.0f, false};
        }
        if (position == 6) {
            return {1.0f, 0.0f, true};
        }
        double ratio = std::tan(position * kPi / 12.0);
        return {float(ratio / (1.0 + ratio)), float(1.0 / (1.0 + ratio)), true};
    }
    // Position 7 marks a band as not intensity coded here too, as in the
    // reference decoders, whatever the width of the band's field.
    if (position == 7) {
        return {1.0f, 1.0f, false};
    }
    double io = intensityScale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
    if (position == 0) {
        return {1.0f, 1.0f, true};
    }
    if (position & 1) {
        return {float(std::pow(io, (position + 1) / 2)), 1.0f, true};
    }
    return {1.0f, float(std::pow(io, position / 2)), true};
}

// Applies joint stereo to one band of lines [start, start + width).
void stereoBand(const Mp3Header& header, float* left, float* right, int start, int width, bool intensity, int position,
                int intensityScale, bool midSideOn)
{
    if (intensity) {
        IntensityFactors f = intensityFactors(header, position, intensityScale);
        if (f.legal) {
            for (int i = start; i < start + width; ++i) {
                float value = left[i];
                left[i] = value * f.left;
                right[i] = value * f.right;
            }
            return;
        }
    }
    if (midSideOn) {
        midSide(left, right, start, start + width);
    }
}

int lastNonZero(const float* xr, int start, int end)
{
    for (int i = end - 1; i >= start; --i) {
        if (xr[i] != 0.0f) {
            return i + 1;
        }
    }
    return start;
}

// Lines from `extent` on are zero in both channels.
void processStereo(const Mp3Header& header, const GranuleChannel& gc, const ScaleFactors& right, int rate, float* l,
                   float* r, int extent)
{
    bool midSideOn = (header.modeExtension() & 2) != 0;
    bool intensityOn = (header.modeExtension() & 1) != 0;
    if (!intensityOn) {
        if (midSideOn) {
            int end = std::max(lastNonZero(l, 0, extent), lastNonZero(r, 0, extent));
            midSide(l, r, 0, std::min(576, (end + 3) & ~3));
        }
        return;
    }
    const int* longBands = kLongBands[rate];
    const int* shortBands = kShortBands[rate];
    int scale = right.intensityScale;
    if (!isShort(gc)) {
        int bound = lastNonZero(r, 0, extent);
        for (int sfb = 0; sfb < 22; ++sfb) {
            int start = longBands[sfb];
            int width = longBands[sfb + 1] - start;
            int source = std::min(sfb, 20);
            bool intensity = start >= bound;
            stereoBand(header, l, r, start, width, intensity, right.longBands[source], scale, midSideOn);
        }
        return;
    }
    int firstShort = gc.mixed ? 3 : 0;
    int longEnd = gc.mixed ? longBands[mixedLongBands(rate)] : 0;
    bool shortPartSilent = true;
    for (int w = 0; w < 3; ++w) {
        // Each window has its own intensity start: above its highest band
        // with a non-zero right-channel line.
        int startBand = firstShort;
        for (int sfb = 12; sfb >= firstShort; --sfb) {
            int width = shortBands[sfb + 1] - shortBands[sfb];
            int start = longEnd + (shortBands[sfb] - shortBands[firstShort]) * 3 + w * width;
            if (lastNonZero(r, start, start + width) > start) {
                startBand = sfb + 1;
                shortPartSilent = false;
                break;
            }
        }
        for (int sfb = firstShort; sfb < 13; ++sfb) {
            int width = shortBands[sfb + 1] - shortBands[sfb];
            int start = longEnd + (shortBands[sfb] - shortBands[firstShort]) * 3 + w * width;
            int source = std::min(sfb, 11);
            stereoBand(header, l, r, start, width, sfb >= startBand, right.shortBands[source][w], scale, midSideOn);
        }
    }
    if (gc.mixed) {
        int bound = shortPartSilent ? lastNonZero(r, 0, longEnd) : longEnd;
        for (int sfb = 0; sfb < mixedLongBands(rate); ++sfb) {
            int start = longBands[sfb];
            int width = longBands[sfb + 1] - start;
            stereoBand(header, l, r, start, width, start >= bound, right.longBands[sfb], scale, midSideOn);
        }
    }
}

// Short-block lines come window by window within each band; the filter
// bank wants each subband's 18 lines as three runs of six.
void reorderShort(const GranuleChannel& gc, int rate, float* xr)
{
    float ordered[576];
    int firstShort = gc.mixed ? 3 : 0;
    int longEnd = gc.mixed ? kLongBands[rate][mixedLongBands(rate)] : 0;
    int pos = longEnd;
    std::copy(xr, xr + 576, ordered);
    for (int sfb = firstShort; sfb < 13; ++sfb) {
        int bandStart = kShortBands[rate][sfb];
        int width = kShortBands[rate][sfb + 1] - bandStart;
        for (int w = 0; w < 3; ++w) {
            for (int i = 0; i < width; ++i) {
                int line = bandStart + i;
                int target = (line / 6) * 18 + w * 6 + line % 6;
                if (pos < 576 && target < 576) {
                    ordered[target] = xr[pos];
                }
                ++pos;
            }
        }
    }
    std::copy(ordered, ordered + 576, xr);
}

void antialias(const GranuleChannel& gc, float* xr, int bound)
{
    int subbands = 32;
    if (isShort(gc)) {
        if (!gc.mixed) {
            return;
        }
        subbands = 2;
    } else {
        subbands = std::min(32, (bound + 17) / 18 + 1);
    }
    const Tables& t = tables();
    for (int sb = 1; sb < subbands; ++sb) {
        for (int i = 0; i < 8; ++i) {
            float lower = xr[sb * 18 - 1 - i];
            float upper = xr[sb * 18 + i];
            xr[sb * 18 - 1 - i] = lower * t.aliasCs[i] - upper * t.aliasCa[i];
            xr[sb * 18 + i] = upper * t.aliasCs[i] + lower * t.aliasCa[i];
        }
    }
}

// Bit k set when line k of the 18 is not zero.
inline uint32_t nonZeroLines(const float* in)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    uint32_t mask = 0;
    for (int k = 0; k < 16; k += 4) {
        mask |= uint32_t(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(in + k), zero))) << k;
    }
    mask |= (in[16] != 0.0f ? 1u << 16 : 0u) | (in[17] != 0.0f ? 1u << 17 : 0u);
    return mask;
#else
    uint32_t mask = 0;
    for (int k = 0; k < 18; ++k) {
        mask |= in[k] != 0.0f ? 1u << k : 0u;
    }
    return mask;
#endif
}

// Most blocks hold only a few non-zero lines (three or four on average at
// common rates), so only those lines are summed. They are found as a mask
// first, as a branch on each line's value would mispredict often.
// Adds the first half of the windowed block to the overlap into samples
// and leaves the second half as the next overlap; returns false, touching
// nothing, when the block is all zero.
bool imdctLong(const float* in, int blockType, float* lap, float* samples)
{
    const Tables& t = tables();
    uint32_t lines = nonZeroLines(in);
    if (lines == 0) {
        return false;
    }
    float half[18] = {};
    for (; lines != 0; lines &= lines - 1) {
        int k = __builtin_ctz(lines);
        float value = in[k];
        for (int m = 0; m < 18; ++m) {
            half[m] += value * t.longCos[k][m];
        }
    }
    // x[17 - i] = -x[i] for i < 9 and x[53 - i] = x[i] for 18 <= i < 27.
    const float* window = t.window[blockType];
    for (int m = 0; m < 9; ++m) {
        samples[m] = half[m] * window[m] + lap[m];
        samples[17 - m] = -half[m] * window[17 - m] + lap[17 - m];
        lap[m] = half[9 + m] * window[18 + m];
        lap[17 - m] = half[9 + m] * window[35 - m];
    }
    return true;
}

void imdctShort(const float* in, float* out)
{
    const Tables& t = tables();
    std::fill(out, out + 36, 0.0f);
    for (int w = 0; w < 3; ++w) {
        float sum[12] = {};
        for (int k = 0; k < 6; ++k) {
            float value = in[w * 6 + k];
            if (value == 0.0f) {
                continue;
            }
            for (int i = 0; i < 12; ++i) {
                sum[i] += value * t.shortCos[k][i];
            }
        }
        for (int i = 0; i < 12; ++i) {
            out[6 + 6 * w + i] += sum[i] * t.window[2][i];
        }
    }
}

// IMDCT, overlap-add and frequency inversion; writes 18 time slots of 32
// subband samples, subband by subband.
void hybridSynthesis(const GranuleChannel& gc, const float* xr, int bound, float* overlap, float (*bySubband)[18])
{
    int active = std::min(32, (bound + 17) / 18 + 1);
    float z[36];
    for (int sb = 0; sb < 32; ++sb) {
        float* lap = overlap + sb * 18;
        float* samples = bySubband[sb];
        // A silent block adds nothing to the overlap it releases.
        bool coded = false;
        if (sb < active) {
            int type = gc.blockType;
            if (isShort(gc) && gc.mixed && sb < 2) {
                type = 0;
            }
            if (type == 2) {
                imdctShort(xr + sb * 18, z);
                for (int i = 0; i < 18; ++i) {
                    samples[i] = z[i] + lap[i];
                    lap[i] = z[i + 18];
                }
                coded = true;
            } else {
                coded = imdctLong(xr + sb * 18, type, lap, samples);
            }
        }
        if (!coded) {
            for (int i = 0; i < 18; ++i) {
                samples[i] = lap[i];
                lap[i] = 0.0f;
            }
        }
        if (sb & 1) {
            for (int i = 1; i < 18; i += 2) {
                samples[i] = -samples[i];
            }
        }
    }
}

}  // namespace

float Mp3Layer3::power43(int magnitude)
{
    const Tables& t = tables();
    if (magnitude <= 128) {
        return t.power43[magnitude];
    }
    // Split into a table entry q * 2^shift (q in 64..128) and a small rest;
    // (1 + r)^(4/3) is close to its second-degree expansion for r < 1/64.
    int shift = 0;
    while ((magnitude >> shift) > 128) {
        ++shift;
    }
    int q = magnitude >> shift;
    float rest = float(magnitude - (q << shift)) / float(q << shift);
    static const float kShiftPowers[16] = {
        1.0f,       2.5198421f, 6.3496042f, 16.0f,      40.317474f, 101.59367f, 256.0f,     645.07958f,
        1625.4987f, 4096.0f,    10321.273f, 26007.979f, 65536.0f,   165140.37f, 416127.67f, 1048576.0f,
    };
    float correction = 1.0f + rest * (4.0f / 3.0f) + rest * rest * (2.0f / 9.0f);
    return t.power43[q] * kShiftPowers[shift & 15] * correction;
}

MP3_NO_VECTORIZE
void Mp3Layer3::midSideScalar(float* left, float* right, int count)
{
    const float scale = 0.70710678118654752f;
    for (int i = 0; i < count; ++i) {
        float m = left[i];
        float s = right[i];
        left[i] = (m + s) * scale;
        right[i] = (m - s) * scale;
    }
}

#if defined(__SSE2__)
void Mp3Layer3::midSideSse2(float* left, float* right, int count)
{
    const __m128 scale = _mm_set1_ps(0.70710678118654752f);
    for (int i = 0; i + 4 <= count; i += 4) {
        __m128 m = _mm_loadu_ps(left + i);
        __m128 s = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_add_ps(m, s), scale));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_sub_ps(m, s), scale));
    }
}
#else
void Mp3Layer3::midSideSse2(float* left, float* right, int count)
{
    midSideScalar(left, right, count);
}
#endif

int Mp3Layer3::decode(Mp3Decoder& decoder, const Mp3Header& header, const uint8_t* frame, int frameSize, int16_t* pcm)
{
    int channels = header.channels();
    bool mpeg1 = header.isMpeg1();
    int sideBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    int headerBytes = header.hasCrc() ? 6 : 4;
    if (headerBytes + sideBytes > frameSize) {
        return REJECTED;
    }
    SideInfo si{};
    Mp3BitReader sideReader(frame + headerBytes, size_t(sideBytes));
    if (!readSideInfo(sideReader, header, si)) {
        return REJECTED;
    }
    int granules = mpeg1 ? 2 : 1;
    const uint8_t* mainStart = frame + headerBytes + sideBytes;
    int mainBytes = frameSize - headerBytes - sideBytes;
    long totalBits = 0;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            totalBits += si.channel[gr][ch].part23Length;
        }
    }
    if (totalBits > long(si.mainDataBegin + mainBytes) * 8) {
        return REJECTED;
    }

    // Main data: the reservoir's tail this frame asks for, then its own.
    uint8_t mainData[511 + 4096];
    bool enough = si.mainDataBegin <= decoder.reservoirSize;
    int prefix = enough ? si.mainDataBegin : decoder.reservoirSize;
    int copyBytes = std::min(mainBytes, int(sizeof(mainData)) - prefix);
    std::memcpy(mainData, decoder.reservoir + decoder.reservoirSize - prefix, size_t(prefix));
    std::memcpy(mainData + prefix, mainStart, size_t(copyBytes));
    int mainSize = prefix + copyBytes;

    int produced = 0;
    int consumedBytes = 0;
    if (enough) {
        produced = mpeg1 ? 1152 : 576;
        consumedBytes = int((totalBits + 7) / 8);
    }
    if (enough && pcm) {
        int rate = header.sampleRateIndex();
        Mp3BitReader reader(mainData, size_t(mainSize));
        ScaleFactors scale[2];
        std::memset(scale, 0, sizeof(scale));
        float xr[2][576];
        float bySubband[32][18];
        size_t bitPos = 0;
        for (int gr = 0; gr < granules; ++gr) {
            int bound[2] = {0, 0};
            for (int ch = 0; ch < channels; ++ch) {
                GranuleChannel& gc = si.channel[gr][ch];
                reader.setPosition(bitPos);
                size_t endBit = bitPos + size_t(gc.part23Length);
                if (mpeg1) {
                    readScaleFactorsMpeg1(reader, gc, si.scfsi[ch], gr, scale[ch]);
                } else {
                    gc.preflag = readScaleFactorsLsf(reader, header, gc, ch, scale[ch]);
                }
                int count = readSpectrum(reader, gc, endBit, gainRuns(gc, scale[ch], rate), xr[ch]);
                bound[ch] = count;
                bitPos = endBit;
            }
            if (channels == 2 && header.mode() == Mp3Header::JOINT_STEREO) {
                // Stereo processing moves energy between the channels, but
                // not above the wider of the two.
                int extent = std::max(bound[0], bound[1]);
                processStereo(header, si.channel[gr][0], scale[1], rate, xr[0], xr[1], extent);
                bound[0] = bound[1] = extent;
            }
            for (int ch = 0; ch < channels; ++ch) {
                const GranuleChannel& gc = si.channel[gr][ch];
                int limit = bound[ch];
                if (isShort(gc)) {
                    reorderShort(gc, rate, xr[ch]);
                    limit = 576;
                }
                antialias(gc, xr[ch], limit);
                hybridSynthesis(gc, xr[ch], limit, decoder.overlap[ch], bySubband);
                Mp3Synthesis::runGranule(decoder.synthesis[ch], &decoder.synthesisPosition[ch], bySubband,
                                         pcm + (gr * 576) * channels + ch, channels);
            }
        }
    }

    // Carry what this frame left of its main data for the frames after it.
    int keepFrom = std::min(consumedBytes, mainSize);
    int keep = std::min(mainSize - keepFrom, 511);
    std::memmove(decoder.reservoir, mainData + mainSize - keep, size_t(keep));
    decoder.reservoirSize = keep;
    return produced;
}
