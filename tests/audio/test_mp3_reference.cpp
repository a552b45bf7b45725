// Decoded output against libmpg123 on fixtures encoded at test time.

#include <gtest/gtest.h>

#include "Mp3RandomFrames.h"
#include "Mp3TestSupport.h"

namespace {

struct FixtureCase {
    const char* name;
    const char* tool;
    const char* arguments;
    Mp3Signal signal;
    int sampleRate;
    int channels;
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Layer III fixtures cover every sample rate, mono and stereo, CBR and
// VBR, joint stereo with forced mid/side, and noise at high rates so the
// large code tables get used; Layer II fixtures cover every allocation
// table.
const FixtureCase kFixtures[] = {
    {"l3_44k_stereo_cbr128_js.mp3", "lame", "-t -m j -b 128 --resample 44.1", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l3_44k_stereo_cbr192_lr.mp3", "lame", "-t -m s -b 192 --resample 44.1", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l3_44k_stereo_ms_forced.mp3", "lame", "-t -m f -b 160 --resample 44.1", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l3_44k_mono_cbr64.mp3", "lame", "-t -m m -b 64 --resample 44.1", Mp3Signal::TONE_AND_SWEEP, 44100, 1},
    // The Info frame lame writes first is decoded as a frame of silence.
    {"l3_44k_stereo_info_frame.mp3", "lame", "-m j -b 112 --resample 44.1", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l3_44k_noise_cbr320.mp3", "lame", "-t -m s -b 320 --resample 44.1", Mp3Signal::NOISE, 44100, 2},
    {"l3_44k_noise_vbr0.mp3", "lame", "-t -m j -V 0 --resample 44.1", Mp3Signal::NOISE, 44100, 2},
    {"l3_48k_stereo_vbr2.mp3", "lame", "-t -m j -V 2 --resample 48", Mp3Signal::TONE_AND_SWEEP, 48000, 2},
    {"l3_48k_mono_vbr5.mp3", "lame", "-t -m m -V 5 --resample 48", Mp3Signal::TONE_AND_SWEEP, 48000, 1},
    {"l3_32k_stereo_cbr96.mp3", "lame", "-t -m j -b 96 --resample 32", Mp3Signal::TONE_AND_SWEEP, 32000, 2},
    {"l3_22k_stereo_cbr64.mp3", "lame", "-t -m j -b 64 --resample 22.05", Mp3Signal::TONE_AND_SWEEP, 22050, 2},
    {"l3_24k_mono_cbr32.mp3", "lame", "-t -m m -b 32 --resample 24", Mp3Signal::TONE_AND_SWEEP, 24000, 1},
    {"l3_16k_stereo_vbr4.mp3", "lame", "-t -m j -V 4 --resample 16", Mp3Signal::TONE_AND_SWEEP, 16000, 2},
    {"l3_22k_noise_cbr160.mp3", "lame", "-t -m s -b 160 --resample 22.05", Mp3Signal::NOISE, 22050, 2},
    {"l3_11k_stereo_cbr32.mp3", "lame", "-t -m j -b 32 --resample 11.025", Mp3Signal::TONE_AND_SWEEP, 11025, 2},
    {"l3_12k_mono_cbr24.mp3", "lame", "-t -m m -b 24 --resample 12", Mp3Signal::TONE_AND_SWEEP, 12000, 1},
    {"l3_8k_stereo_cbr16.mp3", "lame", "-t -m j -b 16 --resample 8", Mp3Signal::TONE_AND_SWEEP, 8000, 2},
    {"l3_8k_mono_vbr6.mp3", "lame", "-t -m m -V 6 --resample 8", Mp3Signal::TONE_AND_SWEEP, 8000, 1},
    {"l2_44k_stereo_192.mp2", "twolame", "-m s -b 192", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l2_44k_joint_128.mp2", "twolame", "-m j -b 128", Mp3Signal::TONE_AND_SWEEP, 44100, 2},
    {"l2_48k_mono_96.mp2", "twolame", "-m m -b 96", Mp3Signal::TONE_AND_SWEEP, 48000, 1},
    {"l2_48k_mono_32.mp2", "twolame", "-m m -b 32", Mp3Signal::TONE_AND_SWEEP, 48000, 1},
    {"l2_32k_mono_48.mp2", "twolame", "-m m -b 48", Mp3Signal::TONE_AND_SWEEP, 32000, 1},
    {"l2_32k_stereo_384.mp2", "twolame", "-m s -b 384", Mp3Signal::NOISE, 32000, 2},
    {"l2_24k_stereo_64.mp2", "twolame", "-m s -b 64", Mp3Signal::TONE_AND_SWEEP, 24000, 2},
};

class Mp3ReferenceTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(Mp3ReferenceTest, MatchesLibmpg123)
{
    const FixtureCase& c = GetParam();
    std::vector<uint8_t> bytes = encodedFixture(c.name, c.tool, c.arguments, c.signal, c.sampleRate, c.channels);
    ASSERT_FALSE(bytes.empty()) << "encoder failed for " << c.name;
    Mp3Pcm reference = referenceDecode(bytes);
    Mp3Pcm decoded = engineDecode(bytes);
    ASSERT_EQ(decoded.sampleRate, c.sampleRate);
    ASSERT_EQ(decoded.channels, c.channels);
    EXPECT_EQ(reference.sampleRate, decoded.sampleRate);
    EXPECT_EQ(reference.channels, decoded.channels);
    ASSERT_EQ(reference.frames(), decoded.frames());
    Mp3Difference d = comparePcm(decoded.samples, reference.samples);
    // Both decoders follow the standard in floating point; what is left is
    // rounding: one step of the 16-bit output at most.
    EXPECT_GT(d.snrDb, 95.0);
    EXPECT_LE(d.maxAbs, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3ReferenceTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace

namespace {

struct RandomCase {
    const char* name;
    Mp3RandomStreamConfig config;
};

// Random but valid frames: block switching with mixed blocks, intensity
// and mid/side stereo in both syntaxes, and every table.
TEST(Mp3RandomFrames, MatchLibmpg123)
{
    RandomCase cases[] = {
        {"mpeg1 intensity + mid/side", {true, 2, true, 3, true}},
        {"mpeg1 intensity", {true, 2, true, 1, true}},
        {"mpeg1 mid/side", {true, 2, true, 2, true}},
        {"mpeg1 stereo", {true, 2, false, 0, true}},
        {"mpeg1 mono", {true, 1, false, 0, true}},
        {"mpeg2 intensity + mid/side", {false, 2, true, 3, true}},
        {"mpeg2 intensity", {false, 2, true, 1, true}},
        {"mpeg2 mid/side", {false, 2, true, 2, true}},
        {"mpeg2 mono", {false, 1, false, 0, true}},
        // Mixed blocks at 8 kHz are left out: their long part does not end
        // on a short band edge, and decoders disagree on how to split them.
        {"mpeg2.5 intensity + mid/side", {false, 2, true, 3, true, true, false}},
        {"mpeg2.5 mono", {false, 1, false, 0, true, true, false}},
    };
    for (const RandomCase& c : cases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            std::vector<uint8_t> bytes = randomLayer3Stream(seed, c.config, 24);
            Mp3Pcm reference = referenceDecode(bytes);
            Mp3Pcm decoded = engineDecode(bytes);
            ASSERT_EQ(decoded.frames(), (c.config.mpeg1 ? 1152u : 576u) * 24u) << c.name;
            ASSERT_EQ(reference.frames(), decoded.frames()) << c.name;
            Mp3Difference d = comparePcm(decoded.samples, reference.samples);
            // Random spectra are quiet in places, so the SNR bound is looser
            // than for encoded audio; the sample bound is as tight.
            EXPECT_GT(d.snrDb, 60.0) << c.name << " seed " << seed;
            EXPECT_LE(d.maxAbs, 1) << c.name << " seed " << seed;
        }
    }
}

}  // namespace
