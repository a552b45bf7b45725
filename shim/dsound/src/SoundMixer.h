#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "SoundVoice.h"

// Mixes the playing voices into one interleaved 16-bit stream. The voice
// table and every voice's state sit behind one lock: buffer calls take it for
// the moment they change a voice, the output thread for each period it mixes.
class SoundMixer {
public:
    static constexpr int kMaxChannels = 2;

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
};
