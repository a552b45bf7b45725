// Truncated, corrupted and crafted streams: decoding never reads or writes
// outside its buffers (the tests run under AddressSanitizer), always ends,
// and drops the frames whose side information cannot be right.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "Mp3CraftedFrames.h"
#include "Mp3RandomFrames.h"
#include "Mp3TestSupport.h"
#include "audio/Mp3BitCache.h"
#include "audio/Mp3BitReader.h"
#include "audio/Mp3Decoder.h"
#include "audio/Mp3Stream.h"

namespace {

// Decodes everything the block holds into a buffer sized exactly for the
// count; returns the frames read.
uint64_t decodeAll(const std::vector<uint8_t>& bytes)
{
    auto stream = std::make_unique<Mp3Stream>();
    *stream = Mp3Stream{};
    if (!mp3OpenMemory(stream.get(), bytes.data(), bytes.size())) {
        return 0;
    }
    uint64_t count = 0;
    EXPECT_TRUE(mp3GetFrameCount(stream.get(), &count));
    std::vector<int16_t> out(size_t(count) * size_t(stream->channels));
    uint64_t read = mp3ReadFramesS16(stream.get(), out.data(), count);
    EXPECT_EQ(read, count);
    mp3Close(stream.get());
    return read;
}

std::vector<uint8_t> layer1Stream()
{
    std::vector<uint8_t> bytes;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::vector<uint8_t> frame = randomLayer1Frame(seed, 2);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

const int kFixtureCount = 5;

// Encoded streams of each layer and syntax, and random frames with short
// and mixed blocks and intensity stereo.
const std::vector<uint8_t>& fixture(int which)
{
    static std::vector<uint8_t> fixtures[kFixtureCount] = {
        encodedFixture("l3_44k_stereo_cbr128_js.mp3", "lame", "-t -m j -b 128 --resample 44.1",
                       Mp3Signal::TONE_AND_SWEEP, 44100, 2),
        encodedFixture("l3_22k_stereo_cbr64.mp3", "lame", "-t -m j -b 64 --resample 22.05", Mp3Signal::TONE_AND_SWEEP,
                       22050, 2),
        encodedFixture("l2_44k_joint_128.mp2", "twolame", "-m j -b 128", Mp3Signal::TONE_AND_SWEEP, 44100, 2),
        layer1Stream(),
        randomLayer3Stream(11, Mp3RandomStreamConfig{false, 2, true, 3, true}, 30),
    };
    return fixtures[which];
}

// Windows cut anywhere out of real streams: both ends fall inside frames,
// side information and main data alike.
TEST(Mp3Hostile, TruncatedStreamsDecodeWhatTheyHold)
{
    std::mt19937 random(77);
    for (int f = 0; f < kFixtureCount; ++f) {
        const std::vector<uint8_t>& bytes = fixture(f);
        ASSERT_FALSE(bytes.empty());
        std::uniform_int_distribution<size_t> start(0, bytes.size() - 1);
        std::uniform_int_distribution<size_t> length(1, 4000);
        for (int i = 0; i < 100; ++i) {
            size_t from = start(random);
            size_t to = std::min(bytes.size(), from + length(random));
            std::vector<uint8_t> cut(bytes.begin() + long(from), bytes.begin() + long(to));
            // At most one frame per 200 bytes (the smallest frame here).
            EXPECT_LE(decodeAll(cut), (cut.size() / 200 + 1) * 1152);
        }
    }
}

TEST(Mp3Hostile, BitFlippedStreamsNeverCrashOrHang)
{
    std::mt19937 random(1234);
    auto started = std::chrono::steady_clock::now();
    for (int f = 0; f < kFixtureCount; ++f) {
        const std::vector<uint8_t>& bytes = fixture(f);
        std::uniform_int_distribution<size_t> position(0, bytes.size() * 8 - 1);
        for (int variant = 0; variant < 24; ++variant) {
            std::vector<uint8_t> flipped = bytes;
            int flips = 1 + variant * 8;
            for (int i = 0; i < flips; ++i) {
                size_t bit = position(random);
                flipped[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            }
            decodeAll(flipped);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// Random bytes with plenty of sync patterns: every position looks like a
// header, so the search and its free-format look-ahead are worked hard.
TEST(Mp3Hostile, SyncPatternNoiseEndsQuickly)
{
    std::mt19937 random(99);
    std::vector<uint8_t> noise(64 * 1024);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = (i % 3 == 0) ? 0xFF : uint8_t(random());
    }
    auto started = std::chrono::steady_clock::now();
    decodeAll(noise);
    std::vector<uint8_t> freeFormat;
    for (int i = 0; i < 4096; ++i) {
        const uint8_t header[] = {0xFF, 0xFB, 0x00, 0x00};
        freeFormat.insert(freeFormat.end(), header, header + 4);
        freeFormat.push_back(uint8_t(i));
    }
    decodeAll(freeFormat);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// Decodes a stream of crafted frames frame by frame and returns the PCM
// frames each call produced.
std::vector<int> decodeFrames(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> bytes;
    for (const auto& f : frames) {
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    auto decoder = std::make_unique<Mp3Decoder>();
    std::memset(decoder.get(), 0, sizeof(Mp3Decoder));
    std::vector<int16_t> pcm(1152 * 2);
    std::vector<int> produced;
    size_t at = 0;
    while (at < bytes.size()) {
        Mp3FrameInfo info;
        int n = mp3DecodeFrame(decoder.get(), bytes.data() + at, int(bytes.size() - at), pcm.data(), &info);
        if (info.frameBytes == 0) {
            break;
        }
        at += size_t(info.frameBytes);
        produced.push_back(n);
    }
    return produced;
}

struct CraftedCase {
    const char* what;
    Mp3CraftedFrame frame;
    int expected;        // PCM frames of the crafted frame
    bool first = false;  // opens the stream, with an empty reservoir
};

TEST(Mp3Hostile, CraftedSideInformation)
{
    std::vector<CraftedCase> cases;
    {
        CraftedCase c{"big values over 288", {}, 0};
        c.frame.granules[0].bigValues = 289;
        cases.push_back(c);
    }
    {
        CraftedCase c{"window switching with block type 0", {}, 0};
        c.frame.granules[1].windowSwitching = true;
        c.frame.granules[1].blockType = 0;
        cases.push_back(c);
    }
    {
        CraftedCase c{"main data longer than frame and reservoir", {}, 0};
        c.frame.granules[0].part23Length = 4095;
        c.frame.granules[1].part23Length = 4095;
        cases.push_back(c);
    }
    {
        CraftedCase c{"main data begins before the reservoir", {}, 0, true};
        c.frame.mainDataBegin = 1;
        cases.push_back(c);
    }
    {
        // Huge big-values with nothing behind them: the decoding stops at
        // the granule's end.
        CraftedCase c{"codes running past the granule", {}, 1152};
        c.frame.granules[0].part23Length = 40;
        c.frame.granules[0].bigValues = 288;
        c.frame.granules[0].tableSelect[0] = 24;
        c.frame.granules[0].tableSelect[1] = 31;
        c.frame.granules[0].tableSelect[2] = 13;
        c.frame.mainData.push_back({0xFFFFFFFF, 32});
        c.frame.mainData.push_back({0xFF, 8});
        cases.push_back(c);
    }
    {
        CraftedCase c{"unused tables 4 and 14", {}, 1152};
        c.frame.granules[0].part23Length = 200;
        c.frame.granules[0].bigValues = 100;
        c.frame.granules[0].tableSelect[0] = 4;
        c.frame.granules[0].tableSelect[1] = 14;
        c.frame.mainData.push_back({0x12345678, 32});
        cases.push_back(c);
    }
    {
        CraftedCase c{"short blocks with maximum scale factors", {}, 1152};
        Mp3CraftedGranule& g = c.frame.granules[0];
        g.windowSwitching = true;
        g.blockType = 2;
        g.scalefacCompress = 15;
        g.part23Length = 3000;
        g.bigValues = 288;
        g.tableSelect[0] = 15;
        g.tableSelect[1] = 24;
        g.globalGain = 255;
        for (int i = 0; i < 100; ++i) {
            c.frame.mainData.push_back({0xFFFFFFFFu - uint32_t(i), 32});
        }
        cases.push_back(c);
    }
    for (const CraftedCase& c : cases) {
        std::vector<uint8_t> good = silentLayer3Frame();
        std::vector<uint8_t> crafted = craftLayer3Frame(c.frame);
        std::vector<int> produced =
            c.first ? decodeFrames({crafted, good, good, good}) : decodeFrames({good, crafted, good, good});
        ASSERT_EQ(produced.size(), 4u) << c.what;
        size_t at = c.first ? 0 : 1;
        EXPECT_EQ(produced[at], c.expected) << c.what;
        // The decoder finds its way back at once.
        for (size_t i = 0; i < produced.size(); ++i) {
            if (i != at) {
                EXPECT_EQ(produced[i], 1152) << c.what << " frame " << i;
            }
        }
    }
}

// Free-format frames of 20 bytes cannot hold the 32 bytes of stereo side
// information: each is found, dropped, and the search goes on after it.
TEST(Mp3Hostile, FrameShorterThanItsSideInformationIsDropped)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 5; ++i) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x00, 0x00};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 16, uint8_t(0));
    }
    auto decoder = std::make_unique<Mp3Decoder>();
    std::memset(decoder.get(), 0, sizeof(Mp3Decoder));
    std::vector<int16_t> pcm(1152 * 2);
    Mp3FrameInfo info;
    EXPECT_EQ(mp3DecodeFrame(decoder.get(), bytes.data(), int(bytes.size()), pcm.data(), &info), 0);
    EXPECT_EQ(info.frameBytes, 20);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(decoder->lastHeader[0], 0);
    EXPECT_EQ(decodeAll(bytes), 0u);
}

// The cache reads what the reader reads, field for field, including the
// zero bits past the end, and leaves the reader where it stopped.
TEST(Mp3Hostile, BitCacheReadsAsTheReaderDoes)
{
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(41);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    struct Case {
        int largestField;
        int ensureAhead;
    };
    const Case cases[] = {{1, 1}, {6, 6}, {16, 48}, {19, 47}, {32, 57}};
    for (const Case& c : cases) {
        Mp3BitReader plain(bytes.data(), bytes.size());
        Mp3BitReader cached(bytes.data(), bytes.size());
        cached.skip(3);
        plain.skip(3);
        Mp3BitCache cache(cached);
        std::uniform_int_distribution<int> width(1, c.largestField);
        int mismatches = 0;
        // Well past the 328 bits there are.
        while (plain.position() < 420) {
            cache.ensure(c.ensureAhead);
            int n = std::min(width(random), c.ensureAhead);
            mismatches += plain.read(n) != cache.read(n) ? 1 : 0;
            mismatches += plain.position() != cache.position() ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << c.largestField;
        cache.sync();
        EXPECT_EQ(cached.position(), plain.position());
        EXPECT_TRUE(cached.overrun());
    }
}

}  // namespace
