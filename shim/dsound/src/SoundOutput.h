#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class SoundMixer;

// The SDL audio device the mixer plays through: SDL's audio thread calls
// back for each period and the mixer fills it. The device opens when the
// first sound buffer is made, not with the output: SDL's thread, once
// started, waits out two periods of draining when the device closes, which a
// program that never plays a sound would pay at every exit.
//
// From that first buffer on, a watch thread of the output's own looks after
// the device: one that did not open, or that SDL reports lost (unplugged, its
// server gone, its file unwritable), is closed and opened again until it
// opens. Opening may take long or block (a sound server that does not
// answer), so no game thread ever waits for it. Meanwhile the mixer keeps
// time (SoundMixer::followClock).
class SoundOutput {
public:
    // How often the watch asks SDL whether the open device still plays, and
    // how often it tries again to open one that is not open.
    static constexpr int kLookEveryMs = 250;
    static constexpr int kRetryEveryMs = 1000;

    explicit SoundOutput(SoundMixer& mixer);
    // Stops the watch, then closes the device.
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts SDL's audio subsystem, which settles on a driver; false when
    // none starts. Opens no device.
    bool init();
    // The first time: opens the default device in 16-bit PCM in the mixer's
    // output format, starts it and starts the watch. A device that does not
    // open is said once on standard error and the output stays silent until
    // the watch opens it. Any thread (a decode worker makes its buffer); a
    // later call returns at once.
    void start();
    // The output format from now on: a device not started yet opens in it;
    // a started one is reopened in it, and false (the output closed, until
    // the watch opens it again) when it does not open so.
    bool setFormat(int rate, int channels);
    bool isOpen();

private:
    static void SDLCALL fill(void* user, Uint8* stream, int length);
    bool openLocked(int rate, int channels);
    bool reopenLocked();
    void closeLocked();
    void watch();

    SoundMixer& mMixer;
    // Orders opening, reopening and closing, which a decode worker's first
    // buffer, the main thread's format change and the watch may ask for at
    // once; the watch's state and its wake-up sit behind it too.
    std::mutex mLock;
    std::condition_variable mWake;
    SDL_AudioDeviceID mDevice = 0;
    int mChannels = 2;
    bool mSubsystem = false;
    // start() has been asked for: from then on a format change reopens.
    std::atomic<bool> mStarted{false};
    bool mStopping = false;
    // Said on standard error once each: the device did not open, was lost.
    bool mToldClosed = false;
    std::thread mWatch;
};
