/*
 * Runs one MP3 decode on its own thread, started by the constructor, and hands the result over
 * once.
 */
#include "platform/sound/SoundDecodeJob.h"

namespace {

IDirectSound8* retained(IDirectSound8* device)
{
    device->AddRef();
    return device;
}

}  // namespace

SoundDecodeJob::SoundDecodeJob(IDirectSound8* device, std::vector<uint8_t> bytes,
                               std::shared_ptr<SoundPcmBudget> budget)
    : mDevice(retained(device)),
      mBytes(std::move(bytes)),
      mBudget(std::move(budget)),
      mWorker(&SoundDecodeJob::run, this)
{
}

SoundDecodeJob::~SoundDecodeJob()
{
    cancel();
    if (mWorker.joinable())
        mWorker.join();
    if (mOutcome.buffer)
        mOutcome.buffer->Release();
    mDevice->Release();
}

void SoundDecodeJob::run()
{
    mOutcome = decodeMp3(mDevice, mBytes.data(), mBytes.size(), mCancel, mBudget);
    // Swapping with an empty vector frees the file's bytes now instead of when the job goes.
    std::vector<uint8_t>().swap(mBytes);
    mFinished.store(true, std::memory_order_release);
}

DecodedMp3 SoundDecodeJob::takeOutcome()
{
    if (mWorker.joinable())
        mWorker.join();
    DecodedMp3 outcome = std::move(mOutcome);
    // Moving leaves the raw pointer in place; without this the destructor would release the buffer
    // the caller now owns.
    mOutcome.buffer = nullptr;
    return outcome;
}
