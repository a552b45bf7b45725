#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsound/DSound.h"

// One MP3 file decoded into a secondary buffer on a thread of its own, so
// the frame loop never waits for a long file. The worker reads only its own
// copy of the bytes and writes only the buffer it makes, then raises
// `finished` (release); the owner takes the buffer only after seeing it
// (acquire). Cancelling raises a flag the worker checks between chunks of
// about a second of sound; the destructor cancels and joins.
class SoundDecodeJob {
public:
    // Holds a reference on the device until the job goes.
    SoundDecodeJob(IDirectSound8* device, std::vector<uint8_t> bytes);
    ~SoundDecodeJob();
    SoundDecodeJob(const SoundDecodeJob&) = delete;
    SoundDecodeJob& operator=(const SoundDecodeJob&) = delete;

    bool finished() const { return mFinished.load(std::memory_order_acquire); }
    void cancel() { mCancel.store(true, std::memory_order_relaxed); }
    // Once finished: the decoded buffer (the caller's reference), or null
    // when the file did not decode. Joins the worker.
    IDirectSoundBuffer8* takeBuffer();

private:
    void run();

    IDirectSound8* mDevice;
    std::vector<uint8_t> mBytes;
    IDirectSoundBuffer8* mBuffer = nullptr;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mFinished{false};
    // Last: the worker starts once everything it reads exists.
    std::thread mWorker;
};
