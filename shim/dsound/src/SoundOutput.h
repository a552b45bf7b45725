#pragma once

#include <SDL.h>

class SoundMixer;

// The SDL audio device the mixer plays through: SDL's audio thread calls
// back for each period and the mixer fills it.
class SoundOutput {
public:
    explicit SoundOutput(SoundMixer& mixer);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens (or reopens) the default device in 16-bit PCM at the rate and
    // channel count given and starts it; false when no device opens, and
    // the output is closed then.
    bool open(int rate, int channels);
    void close();
    bool isOpen() const { return mDevice != 0; }

private:
    static void SDLCALL fill(void* user, Uint8* stream, int length);

    SoundMixer& mMixer;
    SDL_AudioDeviceID mDevice = 0;
    int mChannels = 2;
    bool mSubsystem = false;
};
