#include "SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;
constexpr long kSilence = -10000;
// Time moved at once by the clock: a voice silent for longer has ended or,
// looping, is somewhere in its loop; the bound keeps the arithmetic in 64 bits.
constexpr int64_t kLongestMoveNs = int64_t(3600) * 1000000000;

// Sample readers by data format: the frame's left and right values on the
// 16-bit scale (mono feeds both channels at full level).
struct Mono16 {
    static void read(const uint8_t* data, uint32_t i, float& left, float& right)
    {
        left = right = float(reinterpret_cast<const int16_t*>(data)[i]);
    }
};
struct Stereo16 {
    static void read(const uint8_t* data, uint32_t i, float& left, float& right)
    {
        const int16_t* frame = reinterpret_cast<const int16_t*>(data) + 2 * size_t(i);
        left = float(frame[0]);
        right = float(frame[1]);
    }
};
struct Mono8 {
    static void read(const uint8_t* data, uint32_t i, float& left, float& right)
    {
        left = right = float((int(data[i]) - 128) * 256);
    }
};
struct Stereo8 {
    static void read(const uint8_t* data, uint32_t i, float& left, float& right)
    {
        left = float((int(data[2 * size_t(i)]) - 128) * 256);
        right = float((int(data[2 * size_t(i) + 1]) - 128) * 256);
    }
};

// Moves a voice's cursor by `advance` without reading it (a silent voice
// keeps its place, as an audible one would).
void skipVoice(SoundVoice& voice, uint64_t advance)
{
    const uint64_t end = uint64_t(voice.frames) << 32;
    voice.position += advance;
    if (voice.position < end)
        return;
    if (voice.looping) {
        voice.position %= end;
    } else {
        voice.playing = false;
        voice.position = 0;
    }
}

// The cursor distance (32.32 frames) a voice playing at `rate` covers in
// `ns` nanoseconds, ns at most kLongestMoveNs.
uint64_t distanceIn(uint32_t rate, int64_t ns)
{
    constexpr uint64_t kSecond = 1000000000;
    const uint64_t scaled = uint64_t(ns) * rate;
    return ((scaled / kSecond) << 32) + ((scaled % kSecond) << 32) / kSecond;
}

// Plays frames of one voice into the accumulator (interleaved stereo).
// Returns the frames produced; fewer than asked when a one-shot voice ends.
template <class Reader>
int mixFrames(SoundVoice& voice, float* accumulator, int frames, uint64_t step)
{
    const uint64_t end = uint64_t(voice.frames) << 32;
    const float gainLeft = voice.gainLeft;
    const float gainRight = voice.gainRight;
    const uint8_t* data = voice.data;
    uint64_t position = voice.position;
    int done = 0;
    while (done < frames) {
        if (position >= end) {
            if (!voice.looping) {
                voice.playing = false;
                voice.position = 0;
                return done;
            }
            position -= end;
            continue;
        }
        float* out = accumulator + 2 * size_t(done);
        if (step == kOne) {
            // Same rate: every output frame is one source frame.
            uint32_t first = uint32_t(position >> 32);
            int n = int(std::min<uint64_t>(uint64_t(frames - done), uint64_t(voice.frames - first)));
            for (int k = 0; k < n; ++k) {
                float left, right;
                Reader::read(data, first + uint32_t(k), left, right);
                out[2 * k] += left * gainLeft;
                out[2 * k + 1] += right * gainRight;
            }
            position += uint64_t(n) << 32;
            done += n;
            continue;
        }
        // Linear interpolation between a frame and the next; the last frame
        // of the data interpolates towards the first when looping (the loop
        // seam) and holds otherwise.
        const uint64_t lastWhole = uint64_t(voice.frames - 1) << 32;
        if (position < lastWhole) {
            uint64_t room = (lastWhole - position + step - 1) / step;
            int n = int(std::min<uint64_t>(uint64_t(frames - done), room));
            for (int k = 0; k < n; ++k) {
                uint32_t i = uint32_t(position >> 32);
                float t = float(uint32_t(position)) * kFraction;
                float l0, r0, l1, r1;
                Reader::read(data, i, l0, r0);
                Reader::read(data, i + 1, l1, r1);
                out[2 * k] += (l0 + (l1 - l0) * t) * gainLeft;
                out[2 * k + 1] += (r0 + (r1 - r0) * t) * gainRight;
                position += step;
            }
            done += n;
            continue;
        }
        uint32_t i = uint32_t(position >> 32);
        float t = float(uint32_t(position)) * kFraction;
        float l0, r0, l1, r1;
        Reader::read(data, i, l0, r0);
        Reader::read(data, voice.looping ? 0 : i, l1, r1);
        out[0] += (l0 + (l1 - l0) * t) * gainLeft;
        out[1] += (r0 + (r1 - r0) * t) * gainRight;
        position += step;
        ++done;
    }
    // A cursor that reached the end exactly reads as the start (looping) or
    // as a finished sound, never as an offset past the data.
    if (position >= end) {
        if (!voice.looping) {
            voice.playing = false;
            position = 0;
        } else {
            position %= end;
        }
    }
    voice.position = position;
    return done;
}

int16_t toSample(float value)
{
    value = std::min(std::max(value, -32768.0f), 32767.0f);
    return int16_t(value >= 0.0f ? int(value + 0.5f) : -int(0.5f - value));
}

}  // namespace

SoundMixer::SoundMixer(int rate, int channels)
    : mAccumulator(size_t(kChunk) * kMaxChannels), mRate(rate), mChannels(channels)
{
}

void SoundMixer::add(SoundVoice* voice)
{
    mVoices.push_back(voice);
}

void SoundMixer::remove(SoundVoice* voice)
{
    mVoices.erase(std::remove(mVoices.begin(), mVoices.end(), voice), mVoices.end());
}

void SoundMixer::setOutputFormat(int rate, int channels)
{
    mRate = rate;
    mChannels = channels;
}

float SoundMixer::gainOfVolume(long hundredthsDb)
{
    if (hundredthsDb <= kSilence)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

void SoundMixer::gainsOf(long volume, long pan, float* left, float* right)
{
    float gain = gainOfVolume(volume);
    *left = gain * (pan > 0 ? gainOfVolume(-pan) : 1.0f);
    *right = gain * (pan < 0 ? gainOfVolume(pan) : 1.0f);
}

void SoundMixer::render(int16_t* out, int frames)
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (mKeepsTime) {
        mHeard = Clock::now();
        mVoicesAt = mHeard;
    }
    while (frames > 0) {
        int n = std::min(frames, kChunk);
        mixChunk(out, n);
        out += size_t(n) * size_t(mChannels);
        frames -= n;
    }
}

void SoundMixer::followClock(Clock::time_point now)
{
    if (!mKeepsTime || (mOutputOpen && now - mHeard <= kQuietAfter))
        return;
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mVoicesAt).count();
    if (ns <= 0)
        return;
    mVoicesAt = now;
    const int64_t moved = std::min(ns, kLongestMoveNs);
    for (SoundVoice* voice : mVoices) {
        // A voice whose bytes are being written waits, as the mixer has it.
        if (!voice->playing || voice->frames == 0 || (voice->samples && voice->samples->locks > 0))
            continue;
        skipVoice(*voice, distanceIn(voice->playRate ? voice->playRate : voice->sourceRate, moved));
    }
}

void SoundMixer::setOutputOpen(bool open, Clock::time_point now)
{
    if (open == mOutputOpen)
        return;
    if (open) {
        // Time until now passed without the output; it mixes from here.
        followClock(now);
        mHeard = now;
        mVoicesAt = now;
    }
    mOutputOpen = open;
}

void SoundMixer::mixChunk(int16_t* out, int frames)
{
    float* accumulator = mAccumulator.data();
    std::fill(accumulator, accumulator + 2 * size_t(frames), 0.0f);
    for (SoundVoice* voice : mVoices)
        if (voice->playing && voice->frames > 0 && !(voice->samples && voice->samples->locks > 0))
            mixVoice(*voice, accumulator, frames);
    if (mChannels == 2) {
        for (int i = 0; i < 2 * frames; ++i)
            out[i] = toSample(accumulator[i]);
    } else {
        for (int i = 0; i < frames; ++i)
            out[i] = toSample(0.5f * (accumulator[2 * i] + accumulator[2 * i + 1]));
    }
}

void SoundMixer::mixVoice(SoundVoice& voice, float* accumulator, int frames)
{
    uint32_t rate = voice.playRate ? voice.playRate : voice.sourceRate;
    uint64_t step = (uint64_t(rate) << 32) / uint64_t(mRate);
    if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f) {
        skipVoice(voice, step * uint64_t(frames));
        return;
    }
    if (voice.bits == 16 && voice.channels == 2)
        mixFrames<Stereo16>(voice, accumulator, frames, step);
    else if (voice.bits == 16)
        mixFrames<Mono16>(voice, accumulator, frames, step);
    else if (voice.channels == 2)
        mixFrames<Stereo8>(voice, accumulator, frames, step);
    else
        mixFrames<Mono8>(voice, accumulator, frames, step);
}
