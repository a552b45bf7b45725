#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "dsound/DSound.h"
#include "dsound/DSoundShim.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr DWORD kAllControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

WAVEFORMATEX pcm(int channels, int bits, DWORD rate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.wBitsPerSample = WORD(bits);
    format.nSamplesPerSec = rate;
    format.nBlockAlign = WORD(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// An offline device and helpers to fill buffers and pull the mix.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DSoundShim_CreateOffline(&device), DS_OK); }
    void TearDown() override
    {
        for (IDirectSoundBuffer8* buffer : buffers)
            buffer->Release();
        device->Release();
    }

    IDirectSoundBuffer8* make(const WAVEFORMATEX& format, const std::vector<uint8_t>& data, DWORD flags = kAllControls)
    {
        WAVEFORMATEX copy = format;
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), flags, DWORD(data.size()), 0, &copy};
        IDirectSoundBuffer8* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (!buffer)
            return nullptr;
        void* part = nullptr;
        DWORD bytes = 0;
        EXPECT_EQ(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        EXPECT_EQ(bytes, DWORD(data.size()));
        std::memcpy(part, data.data(), bytes);
        EXPECT_EQ(buffer->Unlock(part, bytes, nullptr, 0), DS_OK);
        buffers.push_back(buffer);
        return buffer;
    }

    IDirectSoundBuffer8* make16(int channels, DWORD rate, const std::vector<int16_t>& samples)
    {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return make(pcm(channels, 16, rate), bytes);
    }

    std::vector<int16_t> render(int frames)
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_EQ(DSoundShim_Render(device, out.data(), DWORD(frames)), DS_OK);
        return out;
    }

    IDirectSound8* device = nullptr;
    std::vector<IDirectSoundBuffer8*> buffers;
};

std::vector<int16_t> constant(int frames, int channels, int16_t value)
{
    return std::vector<int16_t>(size_t(frames) * size_t(channels), value);
}

}  // namespace

// Volume and pan in hundredths of a decibel, as linear gains on a constant
// signal of 10000: -5000 is 50 dB down (31.6), the pan takes its value off
// the opposite channel, and the minimum is silence.
TEST_F(MixerTest, VolumeAndPanFollowTheDecibelLaws)
{
    struct Case {
        LONG volume;
        LONG pan;
        int left;
        int right;
    };
    const Case cases[] = {
        {0, 0, 10000, 10000},     {-600, 0, 5012, 5012}, {-5000, 0, 32, 32},   {-10000, 0, 0, 0},
        {0, 5000, 32, 10000},     {0, -5000, 10000, 32}, {0, 10000, 0, 10000}, {0, -10000, 10000, 0},
        {-2000, 2000, 100, 1000}, {-9999, 0, 0, 0},
    };
    IDirectSoundBuffer8* buffer = make16(2, 44100, constant(4096, 2, 10000));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (const Case& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        std::vector<int16_t> out = render(64);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
        EXPECT_EQ(out[126], c.left);
        LONG volume = 1, pan = 1;
        EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
        EXPECT_EQ(buffer->GetPan(&pan), DS_OK);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
    }
}

TEST_F(MixerTest, VoicesAddAndTheSumClips)
{
    make16(2, 44100, constant(256, 2, 20000))->Play(0, 0, DSBPLAY_LOOPING);
    make16(2, 44100, constant(256, 2, 20000))->Play(0, 0, DSBPLAY_LOOPING);
    make16(2, 44100, constant(256, 2, -30000))->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(render(4)[0], 10000);
    buffers.back()->Stop();
    EXPECT_EQ(render(4)[0], 32767);
}

// Mono data feeds both channels at full level; 8-bit data is unsigned
// around 128.
TEST_F(MixerTest, MonoAndEightBitFormats)
{
    make16(1, 44100, {1000, 2000, 3000, 4000})->Play(0, 0, 0);
    std::vector<int16_t> out = render(6);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000, 0, 0, 0, 0}));
    make(pcm(2, 8, 44100), {128, 255, 0, 130})->Play(0, 0, 0);
    out = render(3);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 127 * 256, -128 * 256, 2 * 256, 0, 0}));
}

TEST_F(MixerTest, OneShotStopsAtTheEndAndLoopWrapsWithoutAGap)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.insert(ramp.end(), {int16_t(i * 10), int16_t(-i * 10)});
    IDirectSoundBuffer8* once = make16(2, 44100, ramp);
    once->Play(0, 0, 0);
    std::vector<int16_t> out = render(150);
    EXPECT_EQ(out[2 * 99], 990);
    EXPECT_EQ(out[2 * 100], 0) << "silence after the end";
    DWORD status = 7, play = 7;
    once->GetStatus(&status);
    once->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(play, 0u) << "a finished sound plays again from its start";
    once->Stop();

    IDirectSoundBuffer8* looped = make16(2, 44100, ramp);
    looped->Play(0, 0, DSBPLAY_LOOPING);
    looped->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    out = render(1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[2 * i], (i % 100) * 10) << i;
    looped->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u) << "ten whole loops";
}

// A buffer at another rate is converted by linear interpolation: a ramp
// stays a ramp, at the rate's ratio, across the loop seam too.
TEST_F(MixerTest, RateConversionInterpolatesLinearly)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 441; ++i)
        ramp.push_back(int16_t(i * 40));
    IDirectSoundBuffer8* half = make16(1, 22050, ramp);
    half->Play(0, 0, 0);
    std::vector<int16_t> out = render(880);
    for (int k = 0; k < 880; ++k)
        ASSERT_EQ(out[2 * k], k * 20) << k;
    EXPECT_EQ(render(4)[0], 17600) << "the last frame holds, then the sound ends";
    half->Stop();

    IDirectSoundBuffer8* faster = make16(1, 48000, ramp);
    faster->Play(0, 0, 0);
    out = render(400);
    for (int k = 0; k < 400; ++k)
        ASSERT_NEAR(out[2 * k], k * 40.0 * 48000 / 44100, 1.0) << k;
    faster->Stop();

    // Played at twice its rate, a loop of two frames alternates them and
    // the seam interpolates towards the first frame.
    IDirectSoundBuffer8* seam = make16(1, 22050, {0, 1000});
    seam->SetFrequency(11025);
    seam->Play(0, 0, DSBPLAY_LOOPING);
    out = render(8);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 250);
    EXPECT_EQ(out[4], 500);
    EXPECT_EQ(out[6], 750);
    EXPECT_EQ(out[8], 1000);
    EXPECT_EQ(out[10], 750) << "towards frame 0 again";
    EXPECT_EQ(out[14], 250);
    DWORD frequency = 0;
    seam->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 11025u);
    seam->SetFrequency(DSBFREQUENCY_ORIGINAL);
    seam->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
}

// A muted voice keeps its place; a locked one is left alone until unlocked.
TEST_F(MixerTest, SilentVoicesAdvanceAndLockedVoicesWait)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(int16_t(i));
    IDirectSoundBuffer8* buffer = make16(1, 44100, ramp);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    buffer->SetVolume(DSBVOLUME_MIN);
    render(300);
    DWORD play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 600u);
    EXPECT_NE(write, play) << "the write cursor leads a playing buffer";
    render(800);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 200u) << "wrapped: 1100 frames into a loop of 1000";

    buffer->SetVolume(0);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(buffer->Lock(1800, 400, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    EXPECT_EQ(bytes1, 200u);
    EXPECT_EQ(bytes2, 200u);
    EXPECT_EQ(static_cast<uint8_t*>(part1) - static_cast<uint8_t*>(part2), 1800);
    EXPECT_EQ(render(10)[0], 0) << "not mixed while locked";
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 200u);
    static_cast<int16_t*>(part2)[100] = 4242;
    EXPECT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DS_OK);
    EXPECT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DSERR_INVALIDCALL) << "nothing left to unlock";
    EXPECT_EQ(render(1)[0], 4242) << "frame 100, written while locked";

    ASSERT_EQ(buffer->SetCurrentPosition(1001), DS_OK);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u) << "rounded down to a whole frame";
    EXPECT_EQ(render(1)[0], 500);
}

TEST_F(MixerTest, CallsCheckTheirArguments)
{
    WAVEFORMATEX good = pcm(2, 16, 44100);
    IDirectSoundBuffer8* buffer = nullptr;
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4096, 0, &good};
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    };
    WAVEFORMATEX threeChannels = pcm(3, 16, 44100);
    WAVEFORMATEX float32 = pcm(2, 32, 44100);
    WAVEFORMATEX badAlign = good;
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX tooFast = pcm(2, 16, 400000);
    const Case cases[] = {
        {"three channels", threeChannels, 4096, DSERR_BADFORMAT},
        {"32-bit", float32, 4096, DSERR_BADFORMAT},
        {"block alignment", badAlign, 4096, DSERR_BADFORMAT},
        {"rate", tooFast, 4096, DSERR_BADFORMAT},
        {"empty", good, 0, DSERR_INVALIDPARAM},
        {"past the largest size", good, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC bad = {sizeof(DSBUFFERDESC), 0, c.bytes, 0, &format};
        EXPECT_EQ(device->CreateSoundBuffer(&bad, &buffer, nullptr), c.expected) << c.what;
        EXPECT_EQ(buffer, nullptr) << c.what;
    }
    DSBUFFERDESC noFormat = {sizeof(DSBUFFERDESC), 0, 4096, 0, nullptr};
    EXPECT_EQ(device->CreateSoundBuffer(&noFormat, &buffer, nullptr), DSERR_INVALIDPARAM);
    DSBUFFERDESC wrongSize = desc;
    wrongSize.dwSize = 12;
    EXPECT_EQ(device->CreateSoundBuffer(&wrongSize, &buffer, nullptr), DSERR_INVALIDPARAM);

    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    buffers.push_back(buffer);
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL) << "made without pan control";
    EXPECT_EQ(buffer->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetCurrentPosition(4096), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFormat(&good), DSERR_INVALIDCALL);
    void* part = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(4096, 4, &part, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(4000, 200, &part, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
        << "a wrapping range needs its second part";
    EXPECT_EQ(buffer->Unlock(&bytes, 4, nullptr, 0), DSERR_INVALIDPARAM) << "not this buffer's memory";
    DSBCAPS caps = {};
    caps.dwSize = sizeof(DSBCAPS);
    EXPECT_EQ(buffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 4096u);
    EXPECT_TRUE(caps.dwFlags & DSBCAPS_CTRLVOLUME);
    WAVEFORMATEX read = {};
    DWORD written = 0;
    EXPECT_EQ(buffer->GetFormat(&read, sizeof read, &written), DS_OK);
    EXPECT_EQ(written, DWORD(sizeof(WAVEFORMATEX)));
    EXPECT_EQ(read.nSamplesPerSec, 44100u);
}

// The primary buffer is the output: one per device, its format set only at
// the priority level, and the mix follows the new format.
TEST_F(MixerTest, PrimaryBufferSetsTheOutputFormat)
{
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer8* primary = nullptr;
    IDirectSoundBuffer8* again = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
    EXPECT_EQ(primary, again);
    again->Release();
    WAVEFORMATEX mono = pcm(1, 16, 22050);
    EXPECT_EQ(primary->SetFormat(&mono), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    int window = 0;
    ASSERT_EQ(device->SetCooperativeLevel(reinterpret_cast<HWND>(&window), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX eightBit = pcm(2, 8, 22050);
    EXPECT_EQ(primary->SetFormat(&eightBit), DSERR_BADFORMAT);
    ASSERT_EQ(primary->SetFormat(&mono), DS_OK);
    WAVEFORMATEX read = {};
    primary->GetFormat(&read, sizeof read, nullptr);
    EXPECT_EQ(read.nChannels, 1);
    EXPECT_EQ(read.nSamplesPerSec, 22050u);

    // Stereo 1000 / 3000 into a mono output at half the rate: the mean of
    // the two channels, one output frame per two source frames.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 8; ++i)
        stereo.insert(stereo.end(), {int16_t(1000 * (i + 1)), int16_t(3000 * (i + 1))});
    make16(2, 44100, stereo)->Play(0, 0, 0);
    std::vector<int16_t> out(4);
    ASSERT_EQ(DSoundShim_Render(device, out.data(), 4), DS_OK);
    EXPECT_EQ(out, (std::vector<int16_t>{2000, 6000, 10000, 14000}));
    primary->Release();
}

// A duplicate plays the original's bytes, not a copy of them, with a level
// and a cursor of its own; a lock taken by any buffer sharing the bytes
// holds all of them back; the bytes go with the last buffer that shares them.
TEST_F(MixerTest, DuplicatesShareTheBytesAndPlayOnTheirOwn)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.push_back(int16_t(i * 10));
    IDirectSoundBuffer8* original = make16(1, 44100, ramp);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->SetVolume(-600), DS_OK);
    IDirectSoundBuffer8* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    buffers.push_back(copy);
    LONG volume = 0;
    copy->GetVolume(&volume);
    EXPECT_EQ(volume, -600) << "starts at the original's level";

    void* mine = nullptr;
    void* theirs = nullptr;
    DWORD mineBytes = 0, theirBytes = 0;
    ASSERT_EQ(original->Lock(0, 0, &mine, &mineBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(copy->Lock(0, 0, &theirs, &theirBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(mine, theirs) << "one block of bytes";
    EXPECT_EQ(mineBytes, theirBytes);
    static_cast<int16_t*>(theirs)[0] = 7;
    ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(render(4)[0], 0) << "both locked";
    ASSERT_EQ(original->Unlock(mine, mineBytes, nullptr, 0), DS_OK);
    EXPECT_EQ(original->Unlock(mine, mineBytes, nullptr, 0), DSERR_INVALIDCALL) << "its own lock only";
    EXPECT_EQ(render(4)[0], 0) << "the copy still writes";
    ASSERT_EQ(copy->Unlock(theirs, theirBytes, nullptr, 0), DS_OK);

    // The copy at full level, the original at -600 (a gain of 0.501): the
    // byte written through the copy is heard from both.
    ASSERT_EQ(copy->SetVolume(0), DS_OK);
    std::vector<int16_t> out = render(3);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[2], 15);
    EXPECT_EQ(out[4], 30);
    copy->Stop();
    copy->SetCurrentPosition(0);
    DWORD play = 0;
    original->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 6u) << "the original's cursor went on alone";

    // The original goes; the copy still plays the bytes.
    buffers.erase(std::find(buffers.begin(), buffers.end(), original));
    EXPECT_EQ(original->Release(), 0u);
    copy->Play(0, 0, 0);
    out = render(100);
    EXPECT_EQ(out[0], 7);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(out[2 * i], i * 10) << i;

    struct Case {
        const char* what;
        IDirectSoundBuffer8* original;
        bool out;
        HRESULT expected;
    };
    DSBUFFERDESC primaryDesc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer8* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    IDirectSound8* otherDevice = nullptr;
    ASSERT_EQ(DSoundShim_CreateOffline(&otherDevice), DS_OK);
    WAVEFORMATEX format = pcm(1, 16, 44100);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), 0, 64, 0, &format};
    IDirectSoundBuffer8* stranger = nullptr;
    ASSERT_EQ(otherDevice->CreateSoundBuffer(&desc, &stranger, nullptr), DS_OK);
    const Case cases[] = {
        {"no buffer", nullptr, true, DSERR_INVALIDPARAM},
        {"nowhere to put it", copy, false, DSERR_INVALIDPARAM},
        {"the primary buffer", primary, true, DSERR_INVALIDCALL},
        {"another device's buffer", stranger, true, DSERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirectSoundBuffer8* made = reinterpret_cast<IDirectSoundBuffer8*>(1);
        EXPECT_EQ(device->DuplicateSoundBuffer(c.original, c.out ? &made : nullptr), c.expected) << c.what;
        if (c.out) {
            EXPECT_EQ(made, nullptr) << c.what;
        }
    }
    stranger->Release();
    otherDevice->Release();
    primary->Release();
}

TEST_F(MixerTest, BufferOutlivesItsDevice)
{
    IDirectSoundBuffer8* buffer = make16(2, 44100, constant(16, 2, 5));
    buffers.clear();
    device->Release();
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);
    EXPECT_EQ(buffer->Release(), 0u);
    ASSERT_EQ(DSoundShim_CreateOffline(&device), DS_OK);
}

TEST(DirectSoundDevice, CreationChecksItsArguments)
{
    IDirectSound8* device = reinterpret_cast<IDirectSound8*>(1);
    int guid = 0;
    EXPECT_EQ(DirectSoundCreate8(&guid, &device, nullptr), DSERR_NODRIVER) << "only the default device";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(DSoundShim_Render(nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

namespace {

// Sends SDL's output to a file through its disk driver.
void playToFile(const std::string& file)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);
}

// Fills a 16-bit stereo buffer with one value per channel.
void fillStereo(IDirectSoundBuffer8* buffer, int16_t left, int16_t right)
{
    void* part = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    for (DWORD i = 0; i < bytes / 4; ++i) {
        static_cast<int16_t*>(part)[2 * i] = left;
        static_cast<int16_t*>(part)[2 * i + 1] = right;
    }
    ASSERT_EQ(buffer->Unlock(part, bytes, nullptr, 0), DS_OK);
}

// Whether the play position moves within 400 ms: it moves on SDL's thread
// while this one reads it.
bool positionMoves(IDirectSoundBuffer8* buffer)
{
    DWORD first = 0, later = 0;
    buffer->GetCurrentPosition(&first, nullptr);
    for (int i = 0; i < 400 && later == first; ++i) {
        SDL_Delay(1);
        buffer->GetCurrentPosition(&later, nullptr);
    }
    return later != first;
}

// The samples the disk driver wrote, from the first that is not silence.
std::vector<int16_t> soundFrom(const std::string& file)
{
    std::vector<uint8_t> raw = readFileBytes(file);
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    size_t onset = 0;
    while (onset < samples.size() && samples[onset] == 0)
        ++onset;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(onset));
    return samples;
}

}  // namespace

// The real output: SDL's audio thread mixes each period and the disk driver
// writes it to a file.
TEST(DirectSoundOutput, TheAudioThreadPlaysTheMix)
{
    TempFolder folder;
    std::string file = folder.file("out.raw");
    playToFile(file);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    IDirectSoundBuffer8* buffer = nullptr;
    WAVEFORMATEX format = pcm(2, 16, 44100);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kAllControls, 4000, 0, &format};
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    fillStereo(buffer, 12000, -12000);
    ASSERT_EQ(buffer->SetPan(-2000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_TRUE(positionMoves(buffer));
    SDL_Delay(50);
    buffer->Release();
    device->Release();

    ASSERT_GE(readFileBytes(file).size(), 4u * 512);
    std::vector<int16_t> samples = soundFrom(file);
    ASSERT_GT(samples.size(), 2u);
    EXPECT_EQ(samples[0], 12000);
    EXPECT_EQ(samples[1], -1200) << "pan -2000 takes 20 dB off the right";
}

// A device made and given its format plays nothing yet and opens no SDL
// device (whose thread would drain at close for a program that never plays);
// the first buffer made opens it in the format set, and that first sound
// plays. The disk driver makes its file when the device opens.
TEST(DirectSoundOutput, TheFirstBufferOpensTheDeviceInTheFormatSet)
{
    TempFolder folder;
    std::string file = folder.file("out.raw");
    playToFile(file);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    int window = 0;
    ASSERT_EQ(device->SetCooperativeLevel(reinterpret_cast<HWND>(&window), DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC primaryDesc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer8* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    WAVEFORMATEX mono = pcm(1, 16, 22050);
    ASSERT_EQ(primary->SetFormat(&mono), DS_OK);
    SDL_Delay(30);
    EXPECT_FALSE(fileExists(file)) << "a device that has no sound yet opened SDL's";

    IDirectSoundBuffer8* buffer = nullptr;
    WAVEFORMATEX format = pcm(2, 16, 22050);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kAllControls, 4000, 0, &format};
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    EXPECT_TRUE(fileExists(file)) << "the first buffer did not open the device";
    fillStereo(buffer, 1000, 3000);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_TRUE(positionMoves(buffer)) << "the first sound does not play";
    SDL_Delay(50);
    buffer->Release();
    primary->Release();
    device->Release();

    // Mono at the format set: each output sample is the mean of the two
    // channels.
    std::vector<int16_t> samples = soundFrom(file);
    ASSERT_GT(samples.size(), 1u);
    EXPECT_EQ(samples[0], 2000);
    EXPECT_EQ(samples[1], 2000);
}

namespace {

using Clock = std::chrono::steady_clock;

// A stereo 16-bit buffer of `frames` frames at 44100 Hz, every frame
// (left, right), made on the device.
IDirectSoundBuffer8* constantBuffer(IDirectSound8* device, DWORD frames, int16_t left, int16_t right)
{
    WAVEFORMATEX format = pcm(2, 16, 44100);
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), kAllControls, frames * 4, 0, &format};
    IDirectSoundBuffer8* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)))
        return nullptr;
    fillStereo(buffer, left, right);
    return buffer;
}

bool isPlaying(IDirectSoundBuffer8* buffer)
{
    DWORD status = 0;
    return SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// How long a buffer started now plays, as its status tells, looked at
// every 2 ms; `limit` when it still plays then.
Clock::duration playingTime(IDirectSoundBuffer8* buffer, Clock::duration limit)
{
    const auto started = Clock::now();
    buffer->Play(0, 0, 0);
    while (isPlaying(buffer) && Clock::now() - started < limit)
        SDL_Delay(2);
    return Clock::now() - started;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// SDL's disk driver writing into a FIFO the test reads: while it is read the
// device plays; left unread (a pipe of one page), its audio thread blocks on
// the write and the device goes quiet; with no reader, the write fails and
// SDL loses the device, and a reader that comes back lets it open again.
class FifoSink {
public:
    explicit FifoSink(const std::string& path) : mPath(path)
    {
        // A write with no reader raises SIGPIPE: the write's error is what
        // tells SDL the device is lost.
        std::signal(SIGPIPE, SIG_IGN);
        ::unlink(path.c_str());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        openReader();
        playToFile(path);
    }
    ~FifoSink()
    {
        stopDraining();
        closeReader();
        ::unlink(mPath.c_str());
    }

    void openReader()
    {
        if (mReader >= 0)
            return;
        mReader = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK);
        ::fcntl(mReader, F_SETPIPE_SZ, 4096);
    }
    void closeReader()
    {
        if (mReader >= 0)
            ::close(mReader);
        mReader = -1;
    }
    // Reads what the device writes until a sample is `value`; false when
    // none comes within the time.
    bool hears(int16_t value, Clock::duration limit)
    {
        const auto end = Clock::now() + limit;
        int16_t samples[2048];
        while (Clock::now() < end) {
            ssize_t got = ::read(mReader, samples, sizeof samples);
            for (ssize_t i = 0; i < got / 2; ++i)
                if (samples[i] == value)
                    return true;
            if (got <= 0)
                SDL_Delay(2);
        }
        return false;
    }
    // Reads on a thread of its own from now on, so a device being closed is
    // never left blocked on a full pipe or waiting for a reader.
    void drain()
    {
        openReader();
        if (mDrainer.joinable())
            return;
        mDraining = true;
        mDrainer = std::thread([this] {
            char bytes[4096];
            while (mDraining.load()) {
                if (::read(mReader, bytes, sizeof bytes) <= 0)
                    SDL_Delay(1);
            }
        });
    }

private:
    void stopDraining()
    {
        mDraining = false;
        if (mDrainer.joinable())
            mDrainer.join();
    }

    std::string mPath;
    int mReader = -1;
    std::atomic<bool> mDraining{false};
    std::thread mDrainer;
};

// A device and its buffers, let go with the sink draining.
struct FifoDevice {
    explicit FifoDevice(FifoSink& to) : sink(to) { EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK); }
    ~FifoDevice()
    {
        sink.drain();
        for (IDirectSoundBuffer8* buffer : buffers)
            buffer->Release();
        if (device)
            device->Release();
    }
    IDirectSoundBuffer8* add(DWORD frames, int16_t left, int16_t right)
    {
        IDirectSoundBuffer8* buffer = device ? constantBuffer(device, frames, left, right) : nullptr;
        if (buffer)
            buffers.push_back(buffer);
        return buffer;
    }

    FifoSink& sink;
    IDirectSound8* device = nullptr;
    std::vector<IDirectSoundBuffer8*> buffers;
};

}  // namespace

// SDL's disk driver with a file it cannot make refuses the device: buffers
// still play by the clock, so a one-shot ends at its length (it used to play
// for ever) and a looping one keeps moving.
TEST(DirectSoundOutput, AnOutputThatNeverOpensKeepsTime)
{
    playToFile("/nonexistent/dir/out.raw");
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    IDirectSoundBuffer8* loop = constantBuffer(device, 1000, 100, 100);
    IDirectSoundBuffer8* once = constantBuffer(device, 11025, 100, 100);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(once, nullptr);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const double played = seconds(playingTime(once, std::chrono::seconds(2)));
    EXPECT_GE(played, 0.25);
    EXPECT_LT(played, 0.5) << "a quarter-second sound";
    EXPECT_TRUE(isPlaying(loop));
    EXPECT_TRUE(positionMoves(loop));
    once->Release();
    loop->Release();
    device->Release();
}

// A device whose audio thread stops asking for periods (its pipe is not
// read) goes quiet: after a moment sounds play on by the clock.
TEST(DirectSoundOutput, AQuietOutputKeepsTime)
{
    TempFolder folder;
    FifoSink sink(folder.file("out.fifo"));
    FifoDevice output(sink);
    IDirectSoundBuffer8* loop = output.add(1000, 1234, 1234);
    IDirectSoundBuffer8* once = output.add(11025, 100, 100);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(once, nullptr);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(sink.hears(1234, std::chrono::seconds(2))) << "the device never played";

    // Unread from now on: the pipe fills within two periods.
    const double played = seconds(playingTime(once, std::chrono::seconds(2)));
    EXPECT_GE(played, 0.25);
    // Half a second without a period is quiet.
    EXPECT_LT(played, 1.0) << "the quiet is noticed within its bound";
    EXPECT_TRUE(isPlaying(loop));
}

// A device SDL loses (its pipe's reader is gone, so writes fail) is closed,
// sounds end by the clock meanwhile, and it opens again when a reader is
// back: what plays is heard again.
TEST(DirectSoundOutput, ALostOutputOpensAgainWhenItIsBack)
{
    TempFolder folder;
    FifoSink sink(folder.file("out.fifo"));
    FifoDevice output(sink);
    IDirectSoundBuffer8* loop = output.add(1000, 1234, 1234);
    IDirectSoundBuffer8* once = output.add(4410, 100, 100);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(once, nullptr);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(sink.hears(1234, std::chrono::seconds(2))) << "the device never played";

    sink.closeReader();
    // Time for SDL's next write to fail and for the output, which looks four
    // times a second, to notice.
    SDL_Delay(600);
    const double played = seconds(playingTime(once, std::chrono::seconds(2)));
    EXPECT_GE(played, 0.1);
    EXPECT_LT(played, 0.35) << "a tenth of a second, played while the device is gone";

    sink.openReader();
    EXPECT_TRUE(sink.hears(1234, std::chrono::seconds(3))) << "the device did not come back";
}
