#pragma once

#include <SDL.h>

#include <mutex>

class SoundMixer;

// The SDL audio device the mixer plays through: SDL's audio thread calls
// back for each period and the mixer fills it. The device opens when the
// first sound buffer is made, not with the output: SDL's thread, once
// started, waits out two periods of draining when the device closes, which a
// program that never plays a sound would pay at every exit.
class SoundOutput {
public:
    explicit SoundOutput(SoundMixer& mixer);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts SDL's audio subsystem, which settles on a driver; false when
    // none starts. Opens no device.
    bool init();
    // Opens the default device in 16-bit PCM in the mixer's output format
    // and starts it, the first time; later calls answer whether it is open.
    // A device that does not open is said once on standard error and the
    // output stays silent. Any thread (a decode worker makes its buffer).
    bool start();
    // The output format from now on: a device not started yet opens in it;
    // a started one is reopened in it, and false (the output closed) when
    // it does not open so.
    bool setFormat(int rate, int channels);
    void close();
    bool isOpen();

private:
    static void SDLCALL fill(void* user, Uint8* stream, int length);
    bool openLocked(int rate, int channels);
    void closeLocked();

    SoundMixer& mMixer;
    // Orders opening, reopening and closing, which a decode worker's first
    // buffer and the main thread's format change may ask for at once.
    std::mutex mLock;
    SDL_AudioDeviceID mDevice = 0;
    int mChannels = 2;
    bool mSubsystem = false;
    // start() has been asked for: from then on a format change reopens.
    bool mStarted = false;
};
