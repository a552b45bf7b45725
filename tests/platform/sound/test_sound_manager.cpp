#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "assets/Win32ResourceCache.h"
#include "core/QXEvent.h"
#include "core/QXEventDispatcher.h"
#include "core/QXScheduler.h"
#include "dsound/DSoundShim.h"
#include "platform/sound/Mp3BufferDecoder.h"
#include "platform/sound/QXSoundWindow.h"
#include "platform/sound/SoundDecodeJob.h"
#include "platform/sound/Win32Sound.h"
#include "platform/sound/Win32SoundManager.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ToneFixtures.h"

namespace {

constexpr double kTone = 440.0;
constexpr double kToneAmplitude = 16384.0;
constexpr int kRate = 44100;

// The window the manager plays for: shown or not, and the stage events that
// tell the manager to look again.
class TestWindow : public QXEventDispatcher, public QXSoundWindow {
public:
    QXEventDispatcher* getSoundDispatcher() override { return this; }
    HWND getSoundWindowHandle() override { return reinterpret_cast<HWND>(this); }
    bool isSoundShown() override { return shown; }

    void setShown(bool value, int type)
    {
        shown = value;
        QXEvent event(this, type);
        dispatch(&event);
    }

    bool shown = true;
};

// The frame machinery sounds load in: the scheduler, the step loader in its
// set, the cache and the asset queue reading local files.
struct Frames {
    explicit Frames(const std::string& cacheFolder)
    {
        scheduler.addAnimatable(&stepLoader);
        cache.init(cacheFolder);
    }
    ~Frames() { scheduler.removeAnimatable(&stepLoader); }

    void frame() { scheduler.advance(16.0f); }

    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void pumpFor(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QXScheduler scheduler;
    QXStepLoader stepLoader;
    Win32ResourceCache cache;
    QXAssets assets;
};

// Amplitude of the 440 Hz component of one channel over [from, to) frames:
// a least-squares fit, which quantisation noise does not bias.
double toneAmplitude(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to)
{
    const double w = 2.0 * 3.14159265358979323846 * kTone / kRate;
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < to; ++i) {
        double x = stereo[2 * i + size_t(channel)];
        s += x * std::sin(w * double(i));
        c += x * std::cos(w * double(i));
    }
    double n = double(to - from);
    return 2.0 * std::sqrt(s * s + c * c) / n;
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// First frame with a sample that is not 0.
size_t onsetOf(const std::vector<int16_t>& stereo)
{
    size_t i = 0;
    while (i < stereo.size() && stereo[i] == 0)
        ++i;
    return i / 2;
}

// The PCM the sound manager makes of a file, decoded again on an offline
// device, as interleaved stereo.
std::vector<int16_t> decodedSamples(const std::string& file)
{
    std::vector<uint8_t> bytes = readFileBytes(file);
    IDirectSound8* device = nullptr;
    std::vector<int16_t> samples;
    if (FAILED(DSoundShim_CreateOffline(&device)))
        return samples;
    std::atomic<bool> cancelled{false};
    IDirectSoundBuffer8* buffer = decodeMp3ToBuffer(device, bytes.data(), bytes.size(), cancelled);
    void* part = nullptr;
    DWORD length = 0;
    if (buffer && SUCCEEDED(buffer->Lock(0, 0, &part, &length, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        samples.resize(length / 2);
        std::memcpy(samples.data(), part, samples.size() * 2);
        buffer->Unlock(part, length, nullptr, 0);
    }
    if (buffer)
        buffer->Release();
    device->Release();
    return samples;
}

// n MPEG-2 layer III frames of silence at 24 kHz, stereo, 8 kbit/s: 24 bytes
// of file for 576 frames (2,304 bytes) of PCM each, the most a byte gives.
std::vector<uint8_t> silentFrames(size_t n)
{
    const uint8_t header[4] = {0xFF, 0xF3, 0x14, 0x00};
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) {
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 20, uint8_t(0));
    }
    return bytes;
}

constexpr uint64_t kPcmPerSilentFrame = 576 * 4;

class SoundManagerTest : public ::testing::Test {
protected:
    SoundManagerTest() : frames(dir.folder() + "data/")
    {
        // Nothing captured unless a test asks for it.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // The mixed output goes to a file through SDL's disk driver, played
    // out in real time by SDL's audio thread.
    void captureTo(const std::string& name)
    {
        capture = dir.file(name);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    }

    void openManager()
    {
        manager = std::make_unique<Win32SoundManager>();
        manager->init(&window);
        ASSERT_TRUE(manager->ready);
        // The stage applies listener changes on the next tick.
        frames.frame();
    }

    // Closes the device and reads what it played, as interleaved stereo.
    std::vector<int16_t> finish()
    {
        manager.reset();
        std::vector<uint8_t> raw = readFileBytes(capture);
        std::vector<int16_t> samples(raw.size() / 4 * 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        return samples;
    }

    // A tone file copied next to the test, reached by a relative URL.
    std::string tone(const std::string& name, const std::string& lameArguments, int channels, double seconds)
    {
        std::string encoded = encodedSine(name, lameArguments, kRate, channels, seconds, kTone, kToneAmplitude);
        EXPECT_FALSE(encoded.empty()) << "lame failed";
        std::string url = dir.file(name);
        EXPECT_TRUE(writeFile(url, readFileBytes(encoded)));
        return url;
    }

    // A file of n silent frames next to the test.
    std::string silence(const std::string& name, size_t frames)
    {
        std::string url = dir.file(name);
        EXPECT_TRUE(writeFile(url, silentFrames(frames)));
        return url;
    }

    Win32Sound* play(const std::string& url, bool loop)
    {
        auto* sound = static_cast<Win32Sound*>(manager->playSound(url, loop, 0));
        EXPECT_NE(sound, nullptr);
        if (sound) {
            EXPECT_TRUE(frames.pumpUntil([&] { return sound->hasData(); })) << url;
        }
        return sound;
    }

    TempFolder dir{"sound-tmp"};
    Frames frames;
    TestWindow window;
    std::unique_ptr<Win32SoundManager> manager;
    std::string capture;
};

}  // namespace

// A 440 Hz tone plays at its own level; volume 0.5 is -5000 (50 dB down) and
// pan 0.5 is 5000 (50 dB off the left only).
TEST_F(SoundManagerTest, LevelsFollowTheVolumeAndPanLaws)
{
    std::string url = tone("tone1s.mp3", "-b 192", 2, 1.0);
    struct Case {
        const char* what;
        float volume;
        float pan;
        LONG bufferVolume;
        LONG bufferPan;
        double leftDb;
        double rightDb;
    };
    std::vector<int16_t> decoded = decodedSamples(url);
    ASSERT_GE(decoded.size(), 2u * 8820);
    // Lossy coding moves the tone's level a little; the mix plays what the
    // decoder made.
    const double reference = toneAmplitude(decoded, 1, 441, 8820);
    EXPECT_NEAR(decibels(reference / kToneAmplitude), 0.0, 0.5) << "the encoded tone's level";
    const Case cases[] = {
        {"full level", 1.0f, 0.0f, 0, 0, 0.0, 0.0},
        {"volume 0.5", 0.5f, 0.0f, -5000, 0, -50.0, -50.0},
        {"pan 0.5", 1.0f, 0.5f, 0, 5000, -50.0, 0.0},
    };
    for (const Case& c : cases) {
        captureTo(std::string(c.what) + ".raw");
        openManager();
        auto* sound = static_cast<Win32Sound*>(manager->playSound(url, true, 0));
        ASSERT_NE(sound, nullptr);
        // Set while the file is still loading: applied before it sounds.
        sound->setVolume(c.volume);
        sound->setPan(c.pan);
        ASSERT_TRUE(frames.pumpUntil([&] { return sound->hasData(); }));
        LONG volume = 1, pan = 1;
        sound->buffer->GetVolume(&volume);
        sound->buffer->GetPan(&pan);
        EXPECT_EQ(volume, c.bufferVolume) << c.what;
        EXPECT_EQ(pan, c.bufferPan) << c.what;
        frames.pumpFor(400);
        std::vector<int16_t> out = finish();
        size_t onset = onsetOf(out);
        ASSERT_GT(out.size() / 2, onset + 13230) << c.what;
        double left = toneAmplitude(out, 0, onset + 441, onset + 13230);
        double right = toneAmplitude(out, 1, onset + 441, onset + 13230);
        EXPECT_NEAR(decibels(left / reference), c.leftDb, 0.1) << c.what;
        EXPECT_NEAR(decibels(right / reference), c.rightDb, 0.1) << c.what;
    }
}

// Deactivating the window silences every sound at once and activating it
// restores the level; a sound paused while muted resumes at its level (it
// used to keep the silence it was paused with).
TEST_F(SoundManagerTest, AnInactiveWindowIsSilentAndActivationRestoresTheLevel)
{
    std::string url = tone("tone250ms.mp3", "-b 192", 2, 0.25);
    captureTo("mute.raw");
    openManager();
    Win32Sound* sound = play(url, true);
    ASSERT_NE(sound, nullptr);
    std::vector<int16_t> decoded = decodedSamples(url);
    frames.pumpFor(250);

    window.setShown(false, QXEvent::DEACTIVATE);
    EXPECT_TRUE(manager->muted);
    LONG volume = 0;
    sound->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    sound->pause();
    frames.pumpFor(250);
    window.setShown(true, QXEvent::ACTIVATE);
    EXPECT_FALSE(manager->muted);
    sound->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, 0) << "the paused sound's level is back too";
    sound->resume();
    frames.pumpFor(250);

    // Started while muted: silent from its first period on.
    window.setShown(false, QXEvent::VISIBLE);
    Win32Sound* second = play(url, false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, sound);
    second->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    std::vector<int16_t> out = finish();

    // Tone, a silent stretch of at least 200 ms, the tone again at its level.
    size_t onset = onsetOf(out);
    size_t frameCount = out.size() / 2;
    ASSERT_GT(frameCount, onset + 4410);
    double reference = toneAmplitude(decoded, 0, 0, decoded.size() / 2);
    EXPECT_NEAR(decibels(toneAmplitude(out, 0, onset + 441, onset + 4410) / reference), 0.0, 0.1);
    // The first silent stretch of 200 ms or more (the end is silent too).
    size_t silentStart = 0, silentLength = 0;
    for (size_t i = onset, run = 0; i < frameCount; ++i) {
        bool silent = out[2 * i] == 0 && out[2 * i + 1] == 0;
        if (silent) {
            ++run;
            continue;
        }
        if (run >= size_t(kRate / 5)) {
            silentStart = i - run;
            silentLength = run;
            break;
        }
        run = 0;
    }
    EXPECT_GE(silentLength, size_t(kRate / 5));
    size_t back = silentStart + silentLength;
    ASSERT_GT(frameCount, back + 4410) << "the tone never came back";
    EXPECT_NEAR(decibels(toneAmplitude(out, 0, back + 441, back + 4410) / reference), 0.0, 0.1);
}

// A looping tone of whole periods joins its end to its start without a
// click: no step between two samples is larger than the tone's own steepest.
TEST_F(SoundManagerTest, ALoopPlaysWithoutAClickAtTheSeam)
{
    std::string url = tone("tone250ms.mp3", "-b 192", 2, 0.25);
    captureTo("loop.raw");
    openManager();
    Win32Sound* sound = play(url, true);
    ASSERT_NE(sound, nullptr);
    frames.pumpFor(900);
    std::vector<int16_t> out = finish();
    std::vector<int16_t> decoded = decodedSamples(url);
    const size_t length = decoded.size() / 2;
    EXPECT_NEAR(double(length), 0.25 * kRate, 1.0) << "the encoder's delay and padding are trimmed";
    size_t onset = onsetOf(out);
    // Two seams; the last periods may hold the sound's deletion.
    const size_t end = onset + 2 * length + length / 2;
    ASSERT_GT(out.size() / 2, end + 2048) << "at least two seams";
    // Sample for sample the data again and again: the seam joins the last
    // frame to the first and nothing else.
    for (size_t i = onset; i < end; ++i) {
        size_t k = (i - onset) % length;
        ASSERT_EQ(out[2 * i], decoded[2 * k]) << i - onset;
        ASSERT_EQ(out[2 * i + 1], decoded[2 * k + 1]) << i - onset;
    }
    const double steepest = toneAmplitude(decoded, 0, 0, length) * 2.0 * 3.14159265358979 * kTone / kRate;
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(std::abs(decoded[size_t(c)] - decoded[2 * (length - 1) + size_t(c)]), steepest * 1.05) << c;
}

// At most 32 sounds play at once; the 33rd request gets none, and once one
// has stopped the next request takes that object over.
TEST_F(SoundManagerTest, ThirtyTwoPlayAtOnceAndFinishedSoundsAreReused)
{
    std::string url = tone("tone250ms.mp3", "-b 192", 2, 0.25);
    std::string other = tone("tone1s.mp3", "-b 192", 2, 1.0);
    openManager();
    std::vector<Win32Sound*> playing;
    for (int i = 0; i < Win32SoundManager::kMaxPlaying; ++i) {
        Win32Sound* sound = play(url, true);
        ASSERT_NE(sound, nullptr) << i;
        ASSERT_TRUE(sound->isPlaying()) << i;
        playing.push_back(sound);
    }
    EXPECT_EQ(manager->playSound(url, true, 0), nullptr);
    playing[5]->setVolume(0.5f);
    playing[5]->stop();
    EXPECT_EQ(manager->playSound(other, false, 0), playing[5]);
    EXPECT_EQ(manager->sounds.size(), size_t(Win32SoundManager::kMaxPlaying));
    EXPECT_FALSE(playing[5]->hasData()) << "emptied for its new file";
    EXPECT_EQ(playing[5]->getVolume(), 1.0f);
}

TEST_F(SoundManagerTest, ARequestWhileTheFirstStillLoadsTakesTheSameSound)
{
    std::string first = tone("tone250ms.mp3", "-b 192", 2, 0.25);
    std::string second = tone("tone1s.mp3", "-b 192", 2, 1.0);
    openManager();
    QXSound* sound = manager->playSound(first, false, 0);
    ASSERT_NE(sound, nullptr);
    sound->setPan(-0.25f);
    EXPECT_EQ(manager->playSound(first, false, 0), sound);
    EXPECT_EQ(manager->playSound(second, true, 0), sound) << "the first load withdrawn";
    EXPECT_EQ(static_cast<Win32Sound*>(sound)->fileName, second);
    ASSERT_TRUE(frames.pumpUntil([&] { return sound->hasData(); }));
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(sound->getPan(), -0.25f) << "the pan stays";
    DWORD bytes = 0;
    DSBCAPS caps = {};
    caps.dwSize = sizeof caps;
    static_cast<Win32Sound*>(sound)->buffer->GetCaps(&caps);
    bytes = caps.dwBufferBytes;
    EXPECT_EQ(bytes, DWORD(kRate * 4)) << "the second file's data";
    EXPECT_EQ(sound->getLength(), 0u);
    EXPECT_EQ(sound->getPosition(), 0u);
    sound->setPosition(100);
    EXPECT_EQ(sound->getPosition(), 0u);

    manager->destroySound(sound);
    EXPECT_TRUE(manager->sounds.empty());
    Win32Sound stranger(manager.get());
    manager->destroySound(&stranger);
}

// Data that is not MP3 leaves the sound without data, and nothing plays.
// A long file decodes beside the frame loop: no frame waits for it.
static double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(SoundManagerTest, BadDataLeavesNoSoundAndLongFilesNeverStallAFrame)
{
    openManager();
    std::string bad = dir.file("noise.mp3");
    std::vector<uint8_t> noise(20000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 2654435761u >> 13);
    ASSERT_TRUE(writeFile(bad, noise));
    QXSound* broken = manager->playSound(bad, false, 0);
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(frames.pumpUntil([&] {
        return !static_cast<Win32Sound*>(broken)->isDecoding() && static_cast<Win32Sound*>(broken)->fileName.empty();
    }));
    for (int i = 0; i < 3; ++i)
        frames.frame();
    EXPECT_FALSE(broken->hasData());
    EXPECT_FALSE(broken->isPlaying());
    broken->replay();
    broken->setVolume(0.3f);
    EXPECT_FALSE(broken->isPlaying());

    std::string url = tone("tone60s.mp3", "-b 128", 2, 60.0);
    QXSound* sound = manager->playSound(url, false, 0);
    ASSERT_NE(sound, nullptr);
    auto start = std::chrono::steady_clock::now();
    double longest = 0.0;
    int framesWhileDecoding = 0;
    while (!sound->hasData()) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        // The frame's own processor time: on a busy machine a frame's wall
        // time also holds the time the thread waited for a core.
        const double before = threadSeconds();
        frames.frame();
        longest = std::max(longest, threadSeconds() - before);
        if (static_cast<Win32Sound*>(sound)->isDecoding())
            ++framesWhileDecoding;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double decoding = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(framesWhileDecoding, 3);
    EXPECT_LT(longest, decoding / 3) << "one frame held the whole decode";
    EXPECT_TRUE(sound->isPlaying());
}

// A sound given up while its file is still being read stops within a look
// at the cancel, not at the file's end: hours of 8 kbit/s sound (more PCM
// than a buffer holds, so the whole decode is the count of its frames).
TEST_F(SoundManagerTest, AGivenUpDecodeEndsLongBeforeItsFileIsRead)
{
    const std::string minute = encodedSine("minute8k.mp3", "-b 8 -t", 8000, 1, 60.0);
    ASSERT_FALSE(minute.empty()) << "lame failed";
    const std::vector<uint8_t> once = readFileBytes(minute);
    ASSERT_FALSE(once.empty());
    const size_t copies = (size_t(64) << 20) / once.size() + 1;
    std::vector<uint8_t> bytes(copies * once.size());
    for (size_t i = 0; i < copies; ++i)
        std::memcpy(bytes.data() + i * once.size(), once.data(), once.size());
    IDirectSound8* device = nullptr;
    ASSERT_TRUE(SUCCEEDED(DSoundShim_CreateOffline(&device)));

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> never{false};
    const auto started = Clock::now();
    EXPECT_EQ(decodeMp3ToBuffer(device, bytes.data(), bytes.size(), never), nullptr) << "more than a buffer holds";
    const auto whole = Clock::now() - started;

    auto job = std::make_unique<SoundDecodeJob>(device, std::move(bytes));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto cancelled = Clock::now();
    job->cancel();
    while (!job->finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto after = Clock::now() - cancelled;
    job.reset();
    device->Release();
    EXPECT_LT(after * 4, whole) << std::chrono::duration<double>(after).count() << " s after the cancel, "
                                << std::chrono::duration<double>(whole).count() << " s for the whole file";
}

// Free-format frames may be made smaller than any standard bit rate: 16-byte
// MPEG-1 layer II frames (a header and bit allocations of zero) each decode
// to 1,152 samples, 144 bytes of PCM a byte of file in mono and up to 288 in
// stereo, against the 96 the standard rates give at most: a 0.9 MB file sized
// a 256 MB buffer. The sound is held to 96 bytes a byte: a stream of standard
// frames at that rate keeps every sample, the tiny free-format one is cut
// short.
TEST(Mp3BufferBound, SoundsHoldAtMostNinetySixBytesOfPcmPerByte)
{
    TempFolder dir;
    const auto frames = [](const uint8_t(&header)[4], size_t frameBytes, size_t count) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i) {
            bytes.insert(bytes.end(), header, header + 4);
            bytes.insert(bytes.end(), frameBytes - 4, uint8_t(0));
        }
        return bytes;
    };
    // MPEG-1 layer II, free format, 48 kHz, mono.
    const uint8_t freeLayer2[4] = {0xFF, 0xFD, 0x04, 0xC0};
    // MPEG-2 layer III at 8 kbit/s and 24 kHz, stereo: 24-byte frames of 576
    // samples, the most PCM a standard rate gives.
    const uint8_t slowLayer3[4] = {0xFF, 0xF3, 0x14, 0x00};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t fullSamples;  // interleaved, when nothing is cut
    };
    const Case cases[] = {
        {"free-format layer II of 16-byte frames", frames(freeLayer2, 16, 2000), 2000u * 1152},
        {"layer III at the lowest rate", frames(slowLayer3, 24, 2000), 2000u * 576 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("s.mp3");
        ASSERT_TRUE(writeFile(path, c.bytes));
        const std::vector<int16_t> samples = decodedSamples(path);
        ASSERT_FALSE(samples.empty());
        EXPECT_LE(samples.size() * 2, 96 * c.bytes.size());
        EXPECT_EQ(samples.size(), std::min(c.fullSamples, 96 * c.bytes.size() / 2));
    }
}

// An effect a game repeats, each play started once the last one plays, is
// decoded once: every play shares its one block of PCM, counted once in the
// sounds' total and held until the last play lets go. Each play used to
// decode a copy of its own: 32 plays of a 1 MB file held 32 blocks of 96 MB.
TEST_F(SoundManagerTest, EveryPlayOfAFileSharesItsOneDecode)
{
    const size_t frameCount = 2000;
    const uint64_t pcm = frameCount * kPcmPerSilentFrame;
    const std::string url = silence("effect.mp3", frameCount);
    openManager();
    // The first decode makes what a process makes once (the decoder's
    // tables, the device's thread): not the file's.
    manager->destroySound(play(silence("warm.mp3", 10), false));
    PeakLiveBytes::reset();
    std::vector<QXSound*> plays;
    for (int i = 0; i < 8; ++i) {
        Win32Sound* sound = play(url, false);
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(sound->isPlaying()) << i;
        plays.push_back(sound);
    }
    if (PeakLiveBytes::measured()) {
        EXPECT_LT(PeakLiveBytes::get(), pcm * 3 / 2) << "one block of " << pcm << " bytes for eight plays";
    }
    EXPECT_EQ(manager->pcmBytesHeld(), pcm);
    for (size_t i = 0; i < plays.size(); ++i) {
        manager->destroySound(plays[i]);
        EXPECT_EQ(manager->pcmBytesHeld(), i + 1 < plays.size() ? pcm : 0u) << i;
    }
}

// The sounds' PCM is one total: a file whose decode would pass it fails to
// load (one line naming the total, then the url's failure listeners) while
// what plays goes on, and no frame waits for it; a sound the listener plays
// instead loads, and once a sound has let go the file loads too.
TEST_F(SoundManagerTest, AFileThatWouldPassTheSoundsTotalFailsToLoad)
{
    const uint64_t firstPcm = 1000 * kPcmPerSilentFrame;
    const uint64_t secondPcm = 750 * kPcmPerSilentFrame;
    const std::string first = silence("music.mp3", 1000);
    const std::string second = silence("voice.mp3", 750);
    static std::string fallback;
    fallback = silence("beep.mp3", 10);
    openManager();
    manager->limits.pcmBytes = firstPcm + secondPcm - 1;
    Win32Sound* music = play(first, true);
    ASSERT_NE(music, nullptr);
    // Played before: the queue keeps its bytes, so the listener's play
    // starts its decode inside the frame that refuses the other file.
    manager->destroySound(play(fallback, false));

    static int failures = 0;
    static Win32Sound* voice = nullptr;
    static QXSound* instead = nullptr;
    failures = 0;
    instead = nullptr;
    frames.assets.setFailureListener(second, QXFunction::fromFunction([](void* arg) {
                                         EXPECT_EQ(arg, nullptr);
                                         ++failures;
                                         EXPECT_FALSE(voice->hasData());
                                         EXPECT_FALSE(voice->isPlaying())
                                             << "a refused sound is not counted as playing";
                                         instead = QXSoundManager::instance->playSound(fallback, false, 0);
                                     }));
    testing::internal::CaptureStdout();
    voice = static_cast<Win32Sound*>(manager->playSound(second, false, 0));
    ASSERT_NE(voice, nullptr);
    const bool refused = frames.pumpUntil([&] { return failures > 0; });
    frames.frame();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(refused);
    EXPECT_EQ(failures, 1);
    EXPECT_NE(out.find("IO_ERROR: " + second + " ("), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(manager->limits.pcmBytes)), std::string::npos) << out;
    EXPECT_TRUE(music->isPlaying());
    // The listener's sound takes the refused one over and loads.
    EXPECT_EQ(instead, voice);
    EXPECT_TRUE(frames.pumpUntil([&] { return instead->hasData(); }, 3000)) << "the listener's sound never loaded";
    EXPECT_EQ(manager->pcmBytesHeld(), firstPcm + 10 * kPcmPerSilentFrame);

    manager->destroySound(instead);
    manager->destroySound(music);
    EXPECT_EQ(manager->pcmBytesHeld(), 0u);
    Win32Sound* again = play(second, false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isPlaying());
    EXPECT_EQ(manager->pcmBytesHeld(), secondPcm);
    EXPECT_EQ(failures, 1);
}

// The audio device refused at start (SDL's disk driver with a file it
// cannot make): sounds still load and play, silent, by the clock. A one-shot
// ends at its length (it used to play for the rest of the session), and
// the 32 that may play at once count only the sounds still playing.
TEST_F(SoundManagerTest, WithADeviceThatDoesNotOpenSoundsEndOnTheClock)
{
    const std::string url = tone("tone250ms.mp3", "-b 192", 2, 0.25);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent/dir/out.raw", 1);
    openManager();
    std::vector<QXSound*> plays;
    for (int i = 0; i < Win32SoundManager::kMaxPlaying; ++i) {
        Win32Sound* sound = play(url, false);
        ASSERT_NE(sound, nullptr) << i;
        ASSERT_TRUE(sound->isPlaying()) << i;
        plays.push_back(sound);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(manager->playSound(url, false, 0), nullptr);
    const bool ended = frames.pumpUntil(
        [&] { return std::none_of(plays.begin(), plays.end(), [](QXSound* s) { return s->isPlaying(); }); }, 2000);
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(ended) << "sounds nobody hears still played after " << played << " s";
    EXPECT_LT(played, 0.5);
    QXSound* next = manager->playSound(url, false, 0);
    ASSERT_NE(next, nullptr) << "the finished sounds still count as playing";
    EXPECT_NE(std::find(plays.begin(), plays.end(), next), plays.end()) << "a finished sound is reused";
    EXPECT_TRUE(next->isPlaying());
}
