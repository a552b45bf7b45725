// The stream interface: opening, frame counts, reading, seeking, skipped
// bytes, the reservoir at the start of a cut stream, free format, Layer I
// and the agreement of the four-wide and scalar paths.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "Mp3CraftedFrames.h"
#include "Mp3TestSupport.h"
#include "audio/Mp3Cpu.h"
#include "audio/Mp3Header.h"
#include "audio/Mp3Layer3.h"
#include "audio/Mp3Stream.h"
#include "audio/Mp3Synthesis.h"

namespace {

// Shared by most tests below. At the default 1.5 seconds the source holds 66150 frames, which
// leaves room for the seek test's reads up to frame 23000; a shorter fixture would break it.
std::vector<uint8_t> stereo44()
{
    return encodedFixture("l3_44k_stereo_cbr128_js.mp3", "lame", "-t -m j -b 128 --resample 44.1",
                          Mp3Signal::TONE_AND_SWEEP, 44100, 2);
}

// Frame start offsets, walking the headers of a clean stream.
std::vector<size_t> frameOffsets(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> offsets;
    size_t at = 0;
    // A header takes four bytes, so the walk stops when fewer remain. The last offset is recorded
    // even if its frame runs past the end, which is why the callers need complete streams.
    while (at + 4 <= bytes.size() && Mp3Header::isValid(&bytes[at])) {
        int size = Mp3Header(&bytes[at]).frameBytes(0);
        // A size of zero would keep `at` in place and loop forever.
        if (size <= 0) {
            break;
        }
        offsets.push_back(at);
        at += size_t(size);
    }
    return offsets;
}

// Ties a stream's open and close to a scope. The destructor closes after a failed open too, so the
// tests that expect failure also exercise mp3Close on such a stream. The unique_ptr member rules
// out copies, so a stream is closed once.
struct OpenStream {
    std::unique_ptr<Mp3Stream> stream = std::make_unique<Mp3Stream>();
    bool opened = false;
    explicit OpenStream(const std::vector<uint8_t>& bytes)
    {
        *stream = Mp3Stream{};
        opened = mp3OpenMemory(stream.get(), bytes.data(), bytes.size());
    }
    ~OpenStream() { mp3Close(stream.get()); }
    // Takes a count of PCM frames but returns interleaved samples, trimmed to what was delivered:
    // 100 stereo frames give 200 values, fewer at the end of the stream.
    std::vector<int16_t> read(uint64_t frames)
    {
        std::vector<int16_t> out(size_t(frames) * size_t(stream->channels));
        uint64_t got = mp3ReadFramesS16(stream.get(), out.data(), frames);
        out.resize(size_t(got) * size_t(stream->channels));
        return out;
    }
};

TEST(Mp3Header, ValidityOfEachField)
{
    struct Case {
        uint8_t bytes[4];
        bool valid;
        const char* what;
    };
    // The second byte holds version, layer and protection bits: 0xE5 is 111 00 10 1, MPEG-2.5 with
    // Layer II. The third holds the bit-rate index and then the sample-rate index: 0x9C is 1001 11
    // 00, index 9 and reserved rate 3.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, true, "MPEG-1 Layer III, 128 kbps, 44.1 kHz"},
        {{0xFF, 0xFB, 0x00, 0x44}, true, "free format"},
        {{0xFF, 0xFB, 0xE0, 0x44}, true, "bit-rate index 14, the last in the table"},
        {{0xFF, 0xFB, 0xF0, 0x44}, false, "bit-rate index 15 lies past the table"},
        {{0xFF, 0xF3, 0xF4, 0x44}, false, "bit-rate index 15 at a low sampling rate"},
        {{0xFF, 0xFB, 0x9C, 0x44}, false, "sample-rate index 3 is reserved"},
        {{0xFF, 0xF9, 0x90, 0x44}, false, "layer bits 00 are reserved"},
        {{0xFE, 0xFB, 0x90, 0x44}, false, "no sync in the first byte"},
        {{0xFF, 0xEB, 0x90, 0x44}, false, "a broken second sync byte"},
        {{0xFF, 0xE3, 0x90, 0x44}, true, "MPEG-2.5 Layer III"},
        {{0xFF, 0xE5, 0x90, 0x44}, false, "MPEG-2.5 exists for Layer III only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mp3Header::isValid(c.bytes), c.valid) << c.what;
}

TEST(Mp3Stream, BlockWithoutFrameFailsToOpen)
{
    std::vector<uint8_t> text(4000, 'a');
    EXPECT_FALSE(OpenStream(text).opened);
    std::vector<uint8_t> zeros(4000, 0);
    EXPECT_FALSE(OpenStream(zeros).opened);
    // A lone valid header whose frame does not fit.
    std::vector<uint8_t> header = {0xFF, 0xFB, 0x90, 0x44, 0, 0, 0};
    // At 128 kbps and 44.1 kHz the header announces 144 * 128000 / 44100 = 417 bytes, but the
    // block has 7.
    EXPECT_FALSE(OpenStream(header).opened);
    Mp3Stream stream{};
    EXPECT_FALSE(mp3OpenMemory(&stream, nullptr, 10));
}

// With one frame there is no following header to confirm the sync, so a frame that ends exactly at
// the block's end has to be accepted by itself.
TEST(Mp3Stream, SingleFrameFillingTheBlockYieldsItsSamples)
{
    std::vector<uint8_t> layer2 =
        encodedFixture("l2_44k_stereo_192.mp2", "twolame", "-m s -b 192", Mp3Signal::TONE_AND_SWEEP, 44100, 2);
    std::vector<uint8_t> lsf = encodedFixture("l3_22k_stereo_cbr64.mp3", "lame", "-t -m j -b 64 --resample 22.05",
                                              Mp3Signal::TONE_AND_SWEEP, 22050, 2);
    // `samples` counts PCM frames per channel: 384 in Layer I, 1152 in Layer II and MPEG-1 Layer
    // III, and 576 in Layer III at the low sampling rates, which has one granule instead of two.
    // The encoded cases are cut at the second frame offset, which equals the first frame's length
    // because the walk starts at 0.
    struct Case {
        std::vector<uint8_t> frame;
        uint64_t samples;
    } cases[] = {
        {randomLayer1Frame(7, 2), 384},
        {std::vector<uint8_t>(layer2.begin(), layer2.begin() + long(frameOffsets(layer2)[1])), 1152},
        {std::vector<uint8_t>(lsf.begin(), lsf.begin() + long(frameOffsets(lsf)[1])), 576},
        {silentLayer3Frame(), 1152},
    };
    for (Case& c : cases) {
        OpenStream s(c.frame);
        ASSERT_TRUE(s.opened) << c.samples;
        uint64_t count = 0;
        ASSERT_TRUE(mp3GetFrameCount(s.stream.get(), &count));
        EXPECT_EQ(count, c.samples);
        // Asks for more than any case holds, so the read must stop by itself at the frame's end.
        EXPECT_EQ(s.read(5000).size(), size_t(c.samples) * size_t(s.stream->channels));
    }
}

TEST(Mp3Stream, StereoStreamGivesFrameCountTimes1152)
{
    std::vector<uint8_t> bytes = stereo44();
    size_t frames = frameOffsets(bytes).size();
    // Stops here if the encoder failed, since encodedFixture then returns no bytes.
    ASSERT_GT(frames, 10u);
    OpenStream s(bytes);
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(s.stream->channels, 2);
    EXPECT_EQ(s.stream->sampleRate, 44100);
    uint64_t count = 0;
    ASSERT_TRUE(mp3GetFrameCount(s.stream.get(), &count));
    // Each frame counts in full: no encoder delay or padding is trimmed, which also keeps the
    // count comparable with referenceDecode.
    EXPECT_EQ(count, frames * 1152);
    // Asking for 100 frames too many makes the read run into the end, which is what sets `atEnd`
    // for the check below.
    EXPECT_EQ(s.read(count + 100).size(), size_t(count) * 2);
    EXPECT_TRUE(s.stream->atEnd);
}

TEST(Mp3Stream, FrameInfoDescribesTheFrame)
{
    std::vector<uint8_t> bytes = stereo44();
    // 0x11 can never start a sync, so the first header found is the real one.
    std::vector<uint8_t> garbage(37, 0x11);
    garbage.insert(garbage.end(), bytes.begin(), bytes.end());
    auto decoder = std::make_unique<Mp3Decoder>();
    std::memset(decoder.get(), 0, sizeof(Mp3Decoder));
    std::vector<int16_t> pcm(1152 * 2);
    Mp3FrameInfo info;
    int frames = mp3DecodeFrame(decoder.get(), garbage.data(), int(garbage.size()), pcm.data(), &info);
    EXPECT_EQ(frames, 1152);
    // The skipped 37 bytes are part of frameBytes, so a caller that advances by it lands on the
    // next frame.
    EXPECT_EQ(info.frameBytes, 37 + Mp3Header(bytes.data()).frameBytes(0));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.bitrateKbps, 128);
    EXPECT_EQ(decoder->lastHeader[0], 0xFF);
    // Without PCM the frame is walked, not decoded.
    int next = info.frameBytes;
    EXPECT_EQ(mp3DecodeFrame(decoder.get(), garbage.data() + next, int(garbage.size()) - next, nullptr, &info), 1152);
}

TEST(Mp3Stream, LeadingGarbageIsSkipped)
{
    std::vector<uint8_t> bytes = stereo44();
    // An ID3v2 header whose last four bytes give the tag size in 7-bit groups: 2 * 128 + 1 = 257,
    // the number of bytes the loop appends.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
    for (int i = 0; i < 257; ++i) {
        // The remainder stays below 200, so the tag body never contains 0xFF and cannot imitate a
        // sync.
        tagged.push_back(uint8_t(i % 200));
    }
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    Mp3Pcm plain = engineDecode(bytes);
    Mp3Pcm withTag = engineDecode(tagged);
    EXPECT_EQ(withTag.samples, plain.samples);
}

// A stream cut before a frame that takes main data from its predecessor:
// that frame yields nothing, and the count agrees with what reading gives.
TEST(Mp3Stream, FrameNeedingMissingReservoirYieldsNoSamples)
{
    std::vector<uint8_t> bytes = stereo44();
    std::vector<size_t> offsets = frameOffsets(bytes);
    size_t cut = 0;
    // Starts at 1 because the first frame has no predecessor to borrow from; that leaves `cut` at
    // 0 to mean none was found.
    for (size_t i = 1; i < offsets.size(); ++i) {
        const uint8_t* frame = &bytes[offsets[i]];
        // A 9-bit field right after the four header bytes: 0x12 followed by 0x80 gives 36 + 1 = 37
        // bytes. This position holds only for MPEG-1 Layer III without a CRC, which would sit in
        // between.
        int mainDataBegin = (frame[4] << 1) | (frame[5] >> 7);
        if (mainDataBegin > 0) {
            cut = i;
            break;
        }
    }
    ASSERT_GT(cut, 0u) << "the fixture never uses the reservoir";
    std::vector<uint8_t> tail(bytes.begin() + long(offsets[cut]), bytes.end());
    OpenStream s(tail);
    ASSERT_TRUE(s.opened);
    uint64_t count = 0;
    ASSERT_TRUE(mp3GetFrameCount(s.stream.get(), &count));
    // Only the first frame of the tail is lost. With 60 frames and a cut at 1, 59 remain and 58
    // give samples.
    EXPECT_EQ(count, (offsets.size() - cut - 1) * 1152);
    EXPECT_EQ(s.read(count + 5000).size(), size_t(count) * 2);
}

// Compares every read with one uninterrupted decode, sample for sample. A seek therefore has to
// restore whatever earlier frames contribute to the target, not just find the right header.
TEST(Mp3Stream, SeekAndRewindGiveTheSameSamplesAsReadingThrough)
{
    std::vector<uint8_t> bytes = stereo44();
    Mp3Pcm whole = engineDecode(bytes);
    OpenStream s(bytes);
    ASSERT_TRUE(s.opened);
    // Positions are in PCM frames, so both ends are doubled for interleaved stereo.
    auto slice = [&whole](size_t from, size_t frames) {
        return std::vector<int16_t>(whole.samples.begin() + long(from * 2),
                                    whole.samples.begin() + long((from + frames) * 2));
    };
    // 1000 is less than one MP3 frame of 1152, so the next read has to begin with the 152 frames
    // left over from this one.
    std::vector<int16_t> first = s.read(1000);
    EXPECT_EQ(first, slice(0, 1000));
    uint64_t count = 0;
    ASSERT_TRUE(mp3GetFrameCount(s.stream.get(), &count));
    // Counting in the middle of the stream must not move the read position; the read of 700
    // confirms it with samples.
    EXPECT_EQ(s.stream->currentFrame, 1000u);
    EXPECT_EQ(s.read(700), slice(1000, 700));
    // Lands inside a frame: 17 * 1152 = 19584, so 416 decoded frames have to be discarded. The
    // seek to 123 then goes backwards, into the first frame.
    ASSERT_TRUE(mp3SeekToFrame(s.stream.get(), 20000));
    EXPECT_EQ(s.read(3000), slice(20000, 3000));
    ASSERT_TRUE(mp3SeekToFrame(s.stream.get(), 123));
    EXPECT_EQ(s.read(50), slice(123, 50));
    ASSERT_TRUE(mp3Rewind(s.stream.get()));
    EXPECT_EQ(s.read(10), slice(0, 10));
    // One past the total is refused; the test leaves open what a seek to exactly `count` does.
    EXPECT_FALSE(mp3SeekToFrame(s.stream.get(), count + 1));
}

TEST(Mp3Stream, NullOutputSkipsFrames)
{
    std::vector<uint8_t> bytes = stereo44();
    Mp3Pcm whole = engineDecode(bytes);
    OpenStream s(bytes);
    ASSERT_TRUE(s.opened);
    // Ends inside the third MP3 frame, as 2 * 1152 = 2304, so skipping has to keep the rest of
    // that frame for the next read. Sample 5000 below is frame 2500 in stereo.
    EXPECT_EQ(mp3ReadFramesS16(s.stream.get(), nullptr, 2500), 2500u);
    std::vector<int16_t> next = s.read(100);
    EXPECT_EQ(next, std::vector<int16_t>(whole.samples.begin() + 5000, whole.samples.begin() + 5200));
}

TEST(Mp3Stream, Layer1MatchesReference)
{
    for (int channels = 1; channels <= 2; ++channels) {
        std::vector<uint8_t> bytes;
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            std::vector<uint8_t> frame = randomLayer1Frame(seed, channels);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        Mp3Pcm reference = referenceDecode(bytes);
        Mp3Pcm decoded = engineDecode(bytes);
        ASSERT_EQ(decoded.channels, channels);
        ASSERT_EQ(reference.frames(), 24u * 384u);
        // Must hold before comparePcm, which would silently ignore extra samples on either side.
        ASSERT_EQ(decoded.frames(), reference.frames());
        Mp3Difference d = comparePcm(decoded.samples, reference.samples);
        EXPECT_GT(d.snrDb, 90.0);
        EXPECT_LE(d.maxAbs, 1);
    }
}

// A 48 kHz CBR stream has no padding, so clearing the bit-rate index of
// every header turns it into a valid free-format stream.
TEST(Mp3Stream, FreeFormatLearnsTheFrameSize)
{
    std::vector<uint8_t> bytes = encodedFixture("l3_48k_stereo_cbr128.mp3", "lame", "-t -m j -b 128 --resample 48",
                                                Mp3Signal::TONE_AND_SWEEP, 48000, 2);
    std::vector<size_t> offsets = frameOffsets(bytes);
    ASSERT_GT(offsets.size(), 10u);
    for (size_t offset : offsets) {
        // 144 * 128000 / 48000 is exactly 384, so no frame needs padding. The loop relies on that
        // equal spacing, since free format has no other source for the frame size.
        ASSERT_EQ(Mp3Header(&bytes[offset]).frameBytes(0), 384);
        // Clears the upper four bits, the bit-rate index, and keeps sample rate, padding and
        // private bit: 0x94 becomes 0x04.
        bytes[offset + 2] &= 0x0F;
    }
    Mp3Pcm reference = referenceDecode(bytes);
    Mp3Pcm decoded = engineDecode(bytes);
    ASSERT_EQ(decoded.frames(), offsets.size() * 1152);
    ASSERT_EQ(reference.frames(), decoded.frames());
    Mp3Difference d = comparePcm(decoded.samples, reference.samples);
    EXPECT_GT(d.snrDb, 90.0);
    EXPECT_LE(d.maxAbs, 1);

    Mp3Decoder decoder{};
    int frameSize = 0;
    EXPECT_EQ(mp3FindFrame(&decoder, bytes.data(), int(bytes.size()), &frameSize), 0);
    EXPECT_EQ(frameSize, 384);
    EXPECT_EQ(decoder.freeFormatSize, 384);
    // Two frames are not enough to confirm the size.
    Mp3Decoder fresh{};
    // Needs a new decoder, because the other one has already stored the size. Finding nothing is
    // reported as an offset equal to the whole length, 768, with a frame size of 0.
    EXPECT_EQ(mp3FindFrame(&fresh, bytes.data(), 2 * 384, &frameSize), 2 * 384);
    EXPECT_EQ(frameSize, 0);
}

// The Mp3Cpu switches outlive a single test, so they are put back in TearDown, which runs even
// when an ASSERT leaves the test body early. Without it a later test could run on the scalar path
// unnoticed.
class Mp3SimdTest : public testing::Test {
protected:
    void TearDown() override
    {
        Mp3Cpu::setSimdAllowed(true);
        Mp3Cpu::setAvxAllowed(true);
    }
};

// Decodes the same bytes three times, changing only the switches in between. The asserts on
// useSimd and useAvx prove that each run takes the intended path; otherwise a path could be
// compared with itself and pass.
TEST_F(Mp3SimdTest, WidePathsAndScalarPathsAgree)
{
    ASSERT_TRUE(Mp3Cpu::hasSse2());
    const char* names[][3] = {
        {"l3_44k_stereo_ms_forced.mp3", "lame", "-t -m f -b 160 --resample 44.1"},
        {"l2_44k_joint_128.mp2", "twolame", "-m j -b 128"},
    };
    for (const auto& n : names) {
        std::vector<uint8_t> bytes = encodedFixture(n[0], n[1], n[2], Mp3Signal::TONE_AND_SWEEP, 44100, 2);
        Mp3Cpu::setSimdAllowed(true);
        Mp3Cpu::setAvxAllowed(false);
        ASSERT_TRUE(Mp3Cpu::useSimd());
        ASSERT_FALSE(Mp3Cpu::useAvx());
        Mp3Pcm simd = engineDecode(bytes);
        Mp3Cpu::setAvxAllowed(true);
        // On a processor without AVX this run repeats the previous path, and the exact comparison
        // at the end still holds.
        ASSERT_EQ(Mp3Cpu::useAvx(), Mp3Cpu::hasAvx());
        Mp3Pcm avx = engineDecode(bytes);
        Mp3Cpu::setSimdAllowed(false);
        ASSERT_FALSE(Mp3Cpu::useSimd());
        // AVX is still allowed at this point, so turning SIMD off has to disable it as well.
        ASSERT_FALSE(Mp3Cpu::useAvx());
        Mp3Pcm scalar = engineDecode(bytes);
        ASSERT_EQ(simd.frames(), scalar.frames());
        // Two empty results would otherwise count as equal.
        ASSERT_GT(simd.frames(), 0u);
        Mp3Difference d = comparePcm(simd.samples, scalar.samples);
        EXPECT_LE(d.maxAbs, 1) << n[0];
        EXPECT_GT(d.snrDb, 100.0) << n[0];
        // The eight-wide paths sum the same products in the same order.
        EXPECT_EQ(avx.samples, simd.samples) << n[0];
    }
}

// Each path's granule entry, fed subband by subband, against the same
// path fed slot by slot.
TEST_F(Mp3SimdTest, GranuleSynthesisMatchesSlotSynthesis)
{
    using Slots = void (*)(float*, int*, const float(*)[32], int, int16_t*, int);
    using Granule = void (*)(float*, int*, const float(*)[18], int16_t*, int);
    // Pairs the two entries of one path. Each is compared only with its own partner, so exact
    // equality can be demanded without regard to rounding differences between paths.
    struct Path {
        const char* name;
        Slots slots;
        Granule granule;
    };
    const Path paths[] = {
        {"scalar", Mp3Synthesis::runSlotsScalar, Mp3Synthesis::runGranuleScalar},
        {"sse2", Mp3Synthesis::runSlotsSse2, Mp3Synthesis::runGranuleSse2},
        {"avx", Mp3Synthesis::runSlotsAvx, Mp3Synthesis::runGranuleAvx},
    };
    for (const Path& path : paths) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.2f, 1.2f);
        std::vector<float> historyA(1024, 0.0f);
        std::vector<float> historyB(1024, 0.0f);
        int positionA = 0;
        int positionB = 0;
        int differences = 0;
        for (int granule = 0; granule < 20; ++granule) {
            float slots[18][32];
            float bySubband[32][18];
            for (int slot = 0; slot < 18; ++slot) {
                for (int k = 0; k < 32; ++k) {
                    // The same value goes into both layouts, one indexed by slot and then subband,
                    // the other transposed.
                    slots[slot][k] = bySubband[k][slot] = value(random);
                }
            }
            int16_t outA[18 * 32 * 2];
            int16_t outB[18 * 32 * 2];
            path.slots(historyA.data(), &positionA, slots, 18, outA, 2);
            path.granule(historyB.data(), &positionB, bySubband, outB, 2);
            for (int i = 0; i < 18 * 32; ++i) {
                // With a stride of 2 only the even positions are checked; the odd ones are never
                // initialised here and must stay out of the comparison.
                differences += outA[2 * i] != outB[2 * i] ? 1 : 0;
            }
        }
        EXPECT_EQ(differences, 0) << path.name;
        EXPECT_EQ(positionA, positionB) << path.name;
        // The history feeds the next granule, so a difference in it matters even where the rounded
        // output still agrees.
        EXPECT_EQ(historyA, historyB) << path.name;
    }
}

TEST_F(Mp3SimdTest, SynthesisAndMidSideKernelsAgree)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> historyA(1024, 0.0f);
    std::vector<float> historyB(1024, 0.0f);
    std::vector<float> historyC(1024, 0.0f);
    int positionA = 0;
    int positionB = 0;
    int positionC = 0;
    int worst = 0;
    int avxDifferences = 0;
    for (int block = 0; block < 200; ++block) {
        float subbands[32];
        for (float& s : subbands) {
            s = value(random);
        }
        int16_t outA[64];
        int16_t outB[64];
        int16_t outC[32];
        Mp3Synthesis::runScalar(historyA.data(), &positionA, subbands, outA, 2);
        Mp3Synthesis::runSse2(historyB.data(), &positionB, subbands, outB, 2);
        // Written with stride 1 while the others use 2, so outC[i] corresponds to outB[2 * i] and
        // both strides get covered.
        Mp3Synthesis::runAvx(historyC.data(), &positionC, subbands, outC, 1);
        for (int i = 0; i < 32; ++i) {
            worst = std::max(worst, std::abs(int(outA[2 * i]) - int(outB[2 * i])));
            avxDifferences += outC[i] != outB[2 * i] ? 1 : 0;
        }
    }
    // Scalar and SSE2 output may differ by one 16-bit step, while AVX must equal SSE2 exactly,
    // history included. The scalar history is not compared.
    EXPECT_LE(worst, 1);
    EXPECT_EQ(avxDifferences, 0);
    EXPECT_EQ(positionA, positionB);
    EXPECT_EQ(positionC, positionB);
    EXPECT_EQ(historyC, historyB);

    std::vector<float> left(576);
    std::vector<float> right(576);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = value(random);
        right[i] = value(random);
    }
    // The kernels work in place, so the second one needs its own copy of the untouched input.
    std::vector<float> left2 = left;
    std::vector<float> right2 = right;
    Mp3Layer3::midSideScalar(left.data(), right.data(), 576);
    Mp3Layer3::midSideSse2(left2.data(), right2.data(), 576);
    EXPECT_EQ(left, left2);
    EXPECT_EQ(right, right2);
}

}  // namespace
