#include "audio/Mp3Layer12.h"

#include <algorithm>
#include <cmath>

#include "audio/Mp3BitCache.h"
#include "audio/Mp3BitReader.h"
#include "audio/Mp3Synthesis.h"

namespace {

// A quantiser with `levels` steps. When grouped, one word of `bits` bits holds three samples;
// otherwise each sample has its own field.
struct QuantClass {
    int levels;
    int bits;
    bool grouped;
};

// Allocation rows refer to these by index. The ungrouped classes have 2^bits - 1 levels, while the
// grouped ones pack three samples: 3 levels make 27 combinations, which fit 5 bits.
const QuantClass kClasses[17] = {
    {3, 5, true},      {5, 7, true},      {7, 3, false},      {9, 10, true},      {15, 4, false},     {31, 5, false},
    {63, 6, false},    {127, 7, false},   {255, 8, false},    {511, 9, false},    {1023, 10, false},  {2047, 11, false},
    {4095, 12, false}, {8191, 13, false}, {16383, 14, false}, {32767, 15, false}, {65535, 16, false},
};

// One subband's allocation field: its width and the quantisation class of
// every non-zero allocation value.
struct AllocationRow {
    int bits;
    // Indexed by the allocation value minus one, as 0 means no samples; a row uses its first
    // 2^bits - 1 entries.
    int classes[15];
};

// Allocation 2 in this row picks class 2, 7 levels in 3 bits each, while in kRowA1 it picks class
// 1, 5 levels grouped in 7 bits.
const AllocationRow kRowA0 = {4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const AllocationRow kRowA1 = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}};
const AllocationRow kRowA2 = {3, {0, 1, 2, 3, 4, 5, 16}};
const AllocationRow kRowA3 = {2, {0, 1, 16}};
const AllocationRow kRowC0 = {4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
const AllocationRow kRowC1 = {3, {0, 1, 3, 4, 5, 6, 7}};
const AllocationRow kRowL0 = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
const AllocationRow kRowL2 = {2, {0, 1, 3}};

// Rows from `subbands` on stay null, so loops must stop there.
struct AllocationTable {
    int subbands;
    const AllocationRow* rows[32];
};

AllocationTable makeTable(int which)
{
    AllocationTable table{};
    switch (which) {
    case 0:  // high rates, 27 subbands
    case 1:  // high rates at 44.1 and 32 kHz, 30 subbands
        table.subbands = which == 0 ? 27 : 30;
        for (int sb = 0; sb < table.subbands; ++sb) {
            table.rows[sb] = sb < 3 ? &kRowA0 : (sb < 11 ? &kRowA1 : (sb < 23 ? &kRowA2 : &kRowA3));
        }
        break;
    case 2:  // low rates at 48 and 44.1 kHz
    case 3:  // low rates at 32 kHz
        table.subbands = which == 2 ? 8 : 12;
        for (int sb = 0; sb < table.subbands; ++sb) {
            table.rows[sb] = sb < 2 ? &kRowC0 : &kRowC1;
        }
        break;
    default:  // low sampling rates
        table.subbands = 30;
        for (int sb = 0; sb < table.subbands; ++sb) {
            table.rows[sb] = sb < 4 ? &kRowL0 : (sb < 11 ? &kRowC1 : &kRowL2);
        }
        break;
    }
    return table;
}

// Chooses by bitrate per channel: 192 kbps stereo gives 96, so table 1 with 30 subbands at 44100
// Hz but table 0 with 27 at 48000 Hz.
const AllocationTable& allocationTable(const Mp3Header& header)
{
    static const AllocationTable kTables[5] = {makeTable(0), makeTable(1), makeTable(2), makeTable(3), makeTable(4)};
    if (header.isLowSamplingRate()) {
        return kTables[4];
    }
    int perChannel = header.bitrateKbps() / header.channels();
    int rate = header.sampleRate();
    // Free format carries no rate: it is a high-rate stream.
    if (perChannel != 0 && perChannel <= 48) {
        return kTables[rate == 32000 ? 3 : 2];
    }
    if (perChannel != 0 && perChannel <= 80) {
        return kTables[0];
    }
    return kTables[rate == 48000 ? 0 : 1];
}

struct SampleTables {
    // Scale factor values 2^(1 - i/3).
    float scale[64];
    // The three codes of every word of the grouped classes (3, 5 and 9
    // levels), as the word read in base `levels` would give them.
    uint8_t grouped3[1 << 5][3];
    uint8_t grouped5[1 << 7][3];
    uint8_t grouped9[1 << 10][3];

    SampleTables()
    {
        for (int i = 0; i < 64; ++i) {
            scale[i] = float(std::pow(2.0, 1.0 - i / 3.0));
        }
        fill(grouped3, 5, 3);
        fill(grouped5, 7, 5);
        fill(grouped9, 10, 9);
    }

    // Splits each word into three base-`levels` digits, the lowest being the first sample: word 14
    // with 3 levels gives 2, 1, 1. Words beyond the last combination still give digits in range,
    // so any bits read can index the table.
    static void fill(uint8_t (*codes)[3], int bits, int levels)
    {
        for (int word = 0; word < (1 << bits); ++word) {
            int rest = word;
            for (int i = 0; i < 3; ++i) {
                codes[word][i] = uint8_t(rest % levels);
                rest /= levels;
            }
        }
    }

    // Returns a pointer to rows of three codes. Levels other than 3 and 5 get the table for 9, so
    // it is only for grouped classes.
    const uint8_t (*groupedCodes(int levels) const)[3]
    {
        return levels == 3 ? grouped3 : (levels == 5 ? grouped5 : grouped9);
    }
};

const SampleTables& sampleTables()
{
    static const SampleTables tables;
    return tables;
}

float scaleFactor(int index)
{
    return sampleTables().scale[index & 63];
}

// Places the codes evenly around zero: with 3 levels, codes 0, 1 and 2 become -2/3, 0 and 2/3.
inline float dequantise(int code, int levels)
{
    return float(2 * code - (levels - 1)) / float(levels);
}

// First subband in which both channels share one set of sample codes. Extension 2 gives 12, which
// is capped at 8 in a table of 8 subbands; outside joint stereo nothing is shared.
int stereoBound(const Mp3Header& header, int subbands)
{
    if (header.mode() == Mp3Header::JOINT_STEREO) {
        return std::min((header.modeExtension() + 1) * 4, subbands);
    }
    return subbands;
}

// Each channel writes 12 x 32 = 384 samples, starting at its own index with a stride of
// `channels`, which interleaves the output.
void synthesiseRows(Mp3Decoder& decoder, int channels, float (*rows)[12][32], int16_t* out)
{
    for (int ch = 0; ch < channels; ++ch) {
        Mp3Synthesis::runSlots(decoder.synthesis[ch], &decoder.synthesisPosition[ch], rows[ch], 12, out + ch, channels);
    }
}

// PCM is made only after the whole frame has been read, so a frame that overruns leaves the
// synthesis history untouched.
int decodeLayer1(Mp3Decoder& decoder, const Mp3Header& header, Mp3BitReader& reader, int16_t* pcm)
{
    int channels = header.channels();
    int bound = stereoBound(header, 32);
    int allocation[2][32] = {};
    int scale[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
            allocation[ch][sb] = int(reader.read(4));
        }
        if (sb >= bound) {
            // The shared allocation is copied because the second channel still has its own scale
            // factor, read below only where its allocation is non-zero.
            allocation[1][sb] = allocation[0][sb];
        }
        // Allocation 15 is forbidden; it carries no samples.
        for (int ch = 0; ch < 2; ++ch) {
            if (allocation[ch][sb] == 15) {
                allocation[ch][sb] = 0;
            }
        }
    }
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb]) {
                scale[ch][sb] = int(reader.read(6));
            }
        }
    }
    float rows[2][12][32];
    for (int row = 0; row < 12; ++row) {
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                // Allocation n means n + 1 bits per sample: 1 gives 2 bits and 3 levels, 14 gives
                // 15 bits and 32767 levels.
                int bits = allocation[ch][sb] ? allocation[ch][sb] + 1 : 0;
                int code = bits ? int(reader.read(bits)) : 0;
                int levels = (1 << bits) - 1;
                // From the bound on, one code serves every channel, each scaled by its own factor.
                int targets = sb < bound ? 1 : channels;
                for (int t = 0; t < targets; ++t) {
                    int c = sb < bound ? ch : t;
                    rows[c][row][sb] = bits ? dequantise(code, levels) * scaleFactor(scale[c][sb]) : 0.0f;
                }
            }
        }
    }
    if (reader.overrun()) {
        return Mp3Layer12::REJECTED;
    }
    if (pcm) {
        synthesiseRows(decoder, channels, rows, pcm);
    }
    return 384;
}

// Works in three parts of 384 samples per channel, each with its own scale factors. Everything
// constant within a part is worked out before the sample loop.
int decodeLayer2(Mp3Decoder& decoder, const Mp3Header& header, Mp3BitReader& reader, int16_t* pcm)
{
    int channels = header.channels();
    const AllocationTable& table = allocationTable(header);
    int subbands = table.subbands;
    int bound = stereoBound(header, subbands);
    int allocation[2][32] = {};
    int scfsi[2][32] = {};
    int scale[2][32][3] = {};
    for (int sb = 0; sb < subbands; ++sb) {
        int bits = table.rows[sb]->bits;
        if (sb < bound) {
            for (int ch = 0; ch < channels; ++ch) {
                allocation[ch][sb] = int(reader.read(bits));
            }
        } else {
            // Reached only in joint stereo: one field sets the allocation of both channels.
            allocation[0][sb] = allocation[1][sb] = int(reader.read(bits));
        }
    }
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            // Silent subbands have no selector and no scale factors in the stream, so reading any
            // for them would shift all later fields.
            if (allocation[ch][sb]) {
                scfsi[ch][sb] = int(reader.read(2));
            }
        }
    }
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (!allocation[ch][sb]) {
                continue;
            }
            int* s = scale[ch][sb];
            // The selector tells which parts share a scale factor: 0 none, 1 the first two, 2 all
            // three, 3 the last two.
            switch (scfsi[ch][sb]) {
            case 0:
                s[0] = int(reader.read(6));
                s[1] = int(reader.read(6));
                s[2] = int(reader.read(6));
                break;
            case 1:
                s[0] = s[1] = int(reader.read(6));
                s[2] = int(reader.read(6));
                break;
            case 2:
                s[0] = s[1] = s[2] = int(reader.read(6));
                break;
            default:
                s[0] = int(reader.read(6));
                s[1] = s[2] = int(reader.read(6));
                break;
            }
        }
    }
    // A frame that ends within these fields is rejected before any PCM is made.
    if (reader.overrun()) {
        return Mp3Layer12::REJECTED;
    }
    // Per subband and channel: the class, and for each part the step
    // between neighbouring levels, the scale factor over the level count.
    struct Band {
        const QuantClass* quant;
        const uint8_t (*grouped)[3];
        float step[3];
    };
    const SampleTables& tables = sampleTables();
    Band bands[2][32];
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            int a = allocation[ch][sb];
            Band& band = bands[ch][sb];
            band.quant = a ? &kClasses[table.rows[sb]->classes[a - 1]] : nullptr;
            if (!band.quant) {
                continue;
            }
            band.grouped = band.quant->grouped ? tables.groupedCodes(band.quant->levels) : nullptr;
            for (int part = 0; part < 3; ++part) {
                // Folds the division of dequantise into the scale factor. Index 3 is a factor of
                // 1, so with 3 levels the step is 1/3 and code 2 gives (4 - 2) / 3 = 2/3.
                band.step[part] = tables.scale[scale[ch][sb][part] & 63] / float(band.quant->levels);
            }
        }
    }
    for (int part = 0; part < 3; ++part) {
        // Cleared for each part, because subbands without an allocation or beyond the table are
        // skipped below and must be silent.
        float rows[2][12][32] = {};
        // The samples are short fields read back to back: a cache keeps
        // them in a register.
        Mp3BitCache cache(reader);
        // Each group carries three consecutive samples per subband, so four groups fill the 12
        // rows.
        for (int group = 0; group < 4; ++group) {
            for (int sb = 0; sb < subbands; ++sb) {
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                    const QuantClass* q = bands[ch][sb].quant;
                    if (!q) {
                        continue;
                    }
                    int codes[3];
                    if (q->grouped) {
                        cache.ensure(q->bits);
                        // One word yields all three codes by lookup, without dividing in the
                        // sample loop.
                        const uint8_t* grouped = bands[ch][sb].grouped[cache.read(q->bits)];
                        codes[0] = grouped[0];
                        codes[1] = grouped[1];
                        codes[2] = grouped[2];
                    } else {
                        // Three fields of 16 bits at most.
                        cache.ensure(3 * q->bits);
                        for (int i = 0; i < 3; ++i) {
                            codes[i] = int(cache.read(q->bits));
                        }
                    }
                    const int offset = q->levels - 1;
                    int targets = sb < bound ? 1 : channels;
                    for (int t = 0; t < targets; ++t) {
                        int c = sb < bound ? ch : t;
                        // Shared codes are still scaled with the step of the channel they go to.
                        float step = bands[c][sb].step[part];
                        for (int i = 0; i < 3; ++i) {
                            rows[c][group * 3 + i][sb] = float(2 * codes[i] - offset) * step;
                        }
                    }
                }
            }
        }
        // Must come before the overrun check and before the next part's cache, as both go by the
        // reader's position.
        cache.sync();
        // Earlier parts may already be in pcm and in the synthesis history by now; the frame is
        // still rejected as a whole.
        if (reader.overrun()) {
            return Mp3Layer12::REJECTED;
        }
        if (pcm) {
            // Parts follow one another in the interleaved output: in stereo, part 1 starts at
            // index 768.
            synthesiseRows(decoder, channels, rows, pcm + part * 384 * channels);
        }
    }
    return 1152;
}

}  // namespace

int Mp3Layer12::decode(Mp3Decoder& decoder, const Mp3Header& header, const uint8_t* frame, int frameSize, int16_t* pcm)
{
    // Without pcm the fields are still read, so that a frame running past
    // its end is not counted when reading would drop it.
    int headerBytes = header.hasCrc() ? 6 : 4;
    // Keeps the subtraction below from going negative, which would turn into a huge size_t.
    if (headerBytes > frameSize) {
        return REJECTED;
    }
    Mp3BitReader reader(frame + headerBytes, size_t(frameSize - headerBytes));
    if (header.layer() == 1) {
        return decodeLayer1(decoder, header, reader, pcm);
    }
    return decodeLayer2(decoder, header, reader, pcm);
}
