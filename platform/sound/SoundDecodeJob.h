#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dsound/DSound.h"
#include "platform/sound/Mp3BufferDecoder.h"

// One MP3 file decoded into a secondary buffer on a thread of its own, so
// the frame loop never waits for a long file. The worker reads only its own
// copy of the bytes and writes only the outcome it makes (the buffer and its
// share of the budget), then raises `finished` (release); the owner takes
// the outcome only after seeing it (acquire). Cancelling raises a flag the
// worker checks between chunks of about a second of sound; the destructor
// cancels and joins.
class SoundDecodeJob {
public:
    // Holds a reference on the device until the job goes. With a budget,
    // the buffer's PCM is taken from it first (DecodedMp3::refused).
    SoundDecodeJob(IDirectSound8* device, std::vector<uint8_t> bytes, std::shared_ptr<SoundPcmBudget> budget = nullptr);
    ~SoundDecodeJob();
    SoundDecodeJob(const SoundDecodeJob&) = delete;
    SoundDecodeJob& operator=(const SoundDecodeJob&) = delete;

    bool finished() const { return mFinished.load(std::memory_order_acquire); }
    void cancel() { mCancel.store(true, std::memory_order_relaxed); }
    // Once finished: what the decode made (the buffer is the caller's
    // reference). Joins the worker.
    DecodedMp3 takeOutcome();

private:
    void run();

    IDirectSound8* mDevice;
    std::vector<uint8_t> mBytes;
    std::shared_ptr<SoundPcmBudget> mBudget;
    DecodedMp3 mOutcome;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mFinished{false};
    // Last: the worker starts once everything it reads exists.
    std::thread mWorker;
};
