#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "SoundVoice.h"

// Mixes the playing voices into one interleaved 16-bit stream. The voice
// table and every voice's state sit behind one lock: buffer calls take it for
// the moment they change a voice, the output thread for each period it mixes.
//
// A mixer that keeps time (one with an output) also moves its voices by the
// clock while the output does not mix them: a device that never opened, was
// lost, or has stopped asking for periods. A sound nobody can hear still ends
// at its length, so a game waiting for it goes on.
class SoundMixer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMaxChannels = 2;
    // An open output that has not asked for a period for this long is taken
    // as quiet: far more than a period (12 ms), so that a loaded machine's
    // hiccup does not skip the sounds of a healthy device ahead.
    static constexpr Clock::duration kQuietAfter = std::chrono::milliseconds(500);

    SoundMixer(int rate, int channels);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    std::mutex& mutex() { return mMutex; }

    // The caller holds the lock.
    void add(SoundVoice* voice);
    void remove(SoundVoice* voice);
    void setOutputFormat(int rate, int channels);
    int outputRate() const { return mRate; }
    int outputChannels() const { return mChannels; }

    // Mixes `frames` frames of the output format into out, taking the lock.
    void render(int16_t* out, int frames);

    // Set once, before any voice plays: the voices follow the clock when the
    // output does not mix them.
    void keepTime() { mKeepsTime = true; }
    // The caller holds the lock. When the output is not mixing, moves every
    // playing voice by the time since it was last mixed or moved, as if
    // heard: one-shot voices end, looping ones wrap.
    void followClock(Clock::time_point now = Clock::now());
    // The caller holds the lock: the output opened (it mixes from now on) or
    // closed (the clock takes over from its last period).
    void setOutputOpen(bool open, Clock::time_point now = Clock::now());

    // Linear gain of a volume in hundredths of a decibel; the minimum is silence.
    static float gainOfVolume(long hundredthsDb);
    // Gains of the two channels for a volume and a pan: the pan attenuates
    // the opposite channel by its value in hundredths of a decibel.
    static void gainsOf(long volume, long pan, float* left, float* right);

private:
    // Frames mixed per pass through the accumulator.
    static constexpr int kChunk = 1024;

    void mixChunk(int16_t* out, int frames);
    void mixVoice(SoundVoice& voice, float* accumulator, int frames);

    std::mutex mMutex;
    std::vector<SoundVoice*> mVoices;
    std::vector<float> mAccumulator;
    int mRate;
    int mChannels;
    bool mKeepsTime = false;
    bool mOutputOpen = false;
    // The last period the output asked for, and the moment the voices'
    // cursors stand for (that period, or the last move by the clock).
    Clock::time_point mHeard = Clock::now();
    Clock::time_point mVoicesAt = mHeard;
};
