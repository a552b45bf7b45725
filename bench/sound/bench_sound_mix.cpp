// CPU spent mixing 32 playing stereo voices, each looping one second of its
// own tone with its own volume and pan, in microseconds of CPU per 10 ms of
// output. Both mixers run the same way: SDL's disk driver with no delay
// writes to /dev/null, so SDL's audio thread asks for periods of 512 frames
// as fast as they are made, and the process's CPU time over a few seconds
// is divided by the output made. The offline figure is this engine's mixer
// called directly, without SDL's thread. Resident memory is reported after
// each run.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "dsound/DSound.h"
#include "dsound/DSoundShim.h"

namespace {

constexpr int kVoices = 32;
constexpr int kRate = 44100;
constexpr int kPeriod = 512;
constexpr double kRunSeconds = 3.0;
constexpr double kFramesPer10Ms = kRate / 100.0;

// One second of a stereo tone per voice, at a frequency of its own.
std::vector<int16_t> toneFor(int voice)
{
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> samples(size_t(kRate) * 2);
    double frequency = 220.0 + 37.0 * voice;
    for (int i = 0; i < kRate; ++i) {
        auto value = int16_t(std::lrint(3000.0 * std::sin(2.0 * pi * frequency * i / kRate)));
        samples[2 * size_t(i)] = value;
        samples[2 * size_t(i) + 1] = int16_t(-value);
    }
    return samples;
}

// Volume from -300 to -3400 hundredths of a decibel and pan across the field.
float linearVolume(int voice)
{
    // Voice 0 gets 1.0 and voice 31 gets 0.41875. Both mixers start from this level, each
    // converting it to its own scale.
    return 1.0f - float(voice) / float(kVoices) * 0.6f;
}
float panOf(int voice)
{
    // Dividing by kVoices - 1 makes the range symmetric, from -0.9 for voice 0 to 0.9 for voice
    // 31.
    return -0.9f + 1.8f * float(voice) / float(kVoices - 1);
}

// User and system time are summed over all threads of the process, so mixing done on SDL's audio
// thread counts even while the caller sleeps.
double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel's text is kept with its unit; only the leading blanks go. The peak belongs to the
// whole process, so a later run also shows the peak of the runs before it.
std::string residentMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line, rss, peak;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = line.substr(6);
        if (line.rfind("VmHWM:", 0) == 0)
            peak = line.substr(6);
    }
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        return s;
    };
    return "resident " + trim(rss) + ", peak " + trim(peak);
}

// cpu is in seconds and frames are stereo frames, not samples. For example, 0.3 s of CPU for
// 1,323,000 frames is 3000 stretches of 10 ms, so 100 us each.
void report(const char* what, double cpu, double frames)
{
    std::printf("%-44s %8.1f us CPU per 10 ms of output (%.1f s of output mixed)   %s\n", what,
                cpu * 1e6 / (frames / kFramesPer10Ms), frames / kRate, residentMemory().c_str());
}

// Maps the level straight onto hundredths of a decibel rather than through a logarithm: 1.0 gives
// 0 and 0.5 gives -5000.
LONG hundredths(float level)
{
    return LONG((level - 1.0f) * 10000.0f);
}

// Returns a buffer the caller must release, or null when it cannot be created. bytes sets its size
// independently of the samples, which lets runShim ask for a long buffer with no samples at all.
IDirectSoundBuffer8* makeVoice(IDirectSound8* device, const std::vector<int16_t>& samples, DWORD bytes)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, bytes, 0, &format};
    IDirectSoundBuffer8* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)))
        return nullptr;
    void* part = nullptr;
    DWORD length = 0;
    // DSBLOCK_ENTIREBUFFER makes the zero size argument irrelevant. The copy below is bounded by
    // both the locked length and the samples given.
    buffer->Lock(0, 0, &part, &length, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::memcpy(part, samples.data(), std::min<size_t>(length, samples.size() * 2));
    buffer->Unlock(part, length, nullptr, 0);
    return buffer;
}

// The 32 voices on a device, playing; a 33rd, silent and long, counts the
// frames mixed through its play cursor.
std::vector<IDirectSoundBuffer8*> startVoices(IDirectSound8* device, const std::vector<std::vector<int16_t>>& tones)
{
    std::vector<IDirectSoundBuffer8*> voices;
    for (int v = 0; v < kVoices; ++v) {
        IDirectSoundBuffer8* buffer = makeVoice(device, tones[size_t(v)], DWORD(tones[size_t(v)].size() * 2));
        buffer->SetVolume(hundredths(linearVolume(v)));
        // DirectSound's pan runs from -10000 to 10000, so the voices span -9000 to 9000.
        buffer->SetPan(LONG(panOf(v) * 10000.0f));
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        voices.push_back(buffer);
    }
    return voices;
}

void runShim(const std::vector<std::vector<int16_t>>& tones)
{
    IDirectSound8* device = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) {
        std::printf("no sound device\n");
        return;
    }
    std::vector<int16_t> nothing;
    // 600 s at 4 bytes a frame. The counter is played once without looping, so its cursor stands
    // for the total only while less than 600 s of output is mixed, which is 200 times real time
    // over the 3 s run.
    const DWORD counterBytes = DWORD(kRate) * 4 * 600;
    IDirectSoundBuffer8* counter = makeVoice(device, nothing, counterBytes);
    counter->SetVolume(DSBVOLUME_MIN);
    std::vector<IDirectSoundBuffer8*> voices = startVoices(device, tones);
    // Started after the voices and just before the CPU reading, so that the frames counted and the
    // time spent cover nearly the same span.
    counter->Play(0, 0, 0);
    double cpu = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
    DWORD played = 0;
    counter->GetCurrentPosition(&played, nullptr);
    cpu = cpuSeconds() - cpu;
    // The cursor is in bytes, and a 16-bit stereo frame takes 4.
    report("DirectSound stand-in through SDL", cpu, double(played / 4));
    for (IDirectSoundBuffer8* voice : voices)
        voice->Release();
    counter->Release();
    device->Release();
}

void runShimOffline(const std::vector<std::vector<int16_t>>& tones)
{
    IDirectSound8* device = nullptr;
    DSoundShim_CreateOffline(&device);
    std::vector<IDirectSoundBuffer8*> voices = startVoices(device, tones);
    std::vector<int16_t> out(size_t(kPeriod) * 2);
    double cpu = cpuSeconds();
    double frames = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunSeconds);
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 64 periods (32,768 frames, about 0.74 s of output), which
        // keeps its cost out of the figure. The mixing runs on this thread, so the frames can be
        // counted directly.
        for (int i = 0; i < 64; ++i)
            DSoundShim_Render(device, out.data(), kPeriod);
        frames += 64.0 * kPeriod;
    }
    cpu = cpuSeconds() - cpu;
    report("DirectSound stand-in, offline (no SDL)", cpu, frames);
    for (IDirectSoundBuffer8* voice : voices)
        voice->Release();
    device->Release();
}

// Atomic because SDL's audio thread adds to it while the main thread resets and reads it. Relaxed
// order is enough, as no other data depends on the count.
std::atomic<uint64_t> gMixedBytes{0};

void SDLCALL countMixed(void*, Uint8*, int length)
{
    gMixedBytes.fetch_add(uint64_t(length), std::memory_order_relaxed);
}

// tones is not const because the chunks point straight into its samples. The vectors must
// therefore stay alive and unresized until the chunks are freed.
void runSdlMixer(std::vector<std::vector<int16_t>>& tones)
{
    // The last argument, 0, allows no change of format, so the output stays 16-bit stereo and
    // bytes / 4 below gives frames.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kPeriod, nullptr, 0) != 0) {
        std::printf("SDL2_mixer: %s\n", Mix_GetError());
        return;
    }
    Mix_AllocateChannels(kVoices);
    std::vector<Mix_Chunk*> chunks;
    Mix_SetPostMix(countMixed, nullptr);
    for (int v = 0; v < kVoices; ++v) {
        auto& samples = tones[size_t(v)];
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()), Uint32(samples.size() * 2));
        chunks.push_back(chunk);
        Mix_Volume(v, int(std::lround(linearVolume(v) * MIX_MAX_VOLUME)));
        float pan = panOf(v);
        // The nearer side stays at full and only the other is lowered: pan -0.9 gives 255 on the
        // left and 26 on the right.
        Mix_SetPanning(v, Uint8(std::lround(255 * std::min(1.0f, 1.0f - pan))),
                       Uint8(std::lround(255 * std::min(1.0f, 1.0f + pan))));
        Mix_PlayChannel(v, chunk, -1);
    }
    // Drops what was mixed while the channels were still being started, so that the count begins
    // with the CPU reading.
    gMixedBytes = 0;
    double cpu = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
    uint64_t bytes = gMixedBytes.load();
    cpu = cpuSeconds() - cpu;
    report("SDL2_mixer through SDL", cpu, double(bytes / 4));
    // Playback stops before the chunks go, since the audio thread reads them. Freeing a chunk
    // leaves the samples alone, as Mix_QuickLoad_RAW does not take ownership of them.
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
}

}  // namespace

int main()
{
    // These must be set before SDL opens its audio, and the final 1 overrides values already in
    // the environment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::vector<std::vector<int16_t>> tones;
    for (int v = 0; v < kVoices; ++v)
        tones.push_back(toneFor(v));
    std::printf("%d looping stereo voices at 44100 Hz with volume and pan, periods of %d frames\n", kVoices, kPeriod);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::printf("SDL: %s\n", SDL_GetError());
        return 1;
    }
    runShimOffline(tones);
    // The two paths through SDL alternate and each runs twice, so the spread between a path's two
    // reports shows how steady the figures are. Each run closes what it opened before the next one
    // starts measuring.
    runShim(tones);
    runSdlMixer(tones);
    runShim(tones);
    runSdlMixer(tones);
    SDL_Quit();
    return 0;
}
