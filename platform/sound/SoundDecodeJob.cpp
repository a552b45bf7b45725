#include "platform/sound/SoundDecodeJob.h"

#include "platform/sound/Mp3BufferDecoder.h"

namespace {

IDirectSound8* retained(IDirectSound8* device)
{
    device->AddRef();
    return device;
}

}  // namespace

SoundDecodeJob::SoundDecodeJob(IDirectSound8* device, std::vector<uint8_t> bytes)
    : mDevice(retained(device)), mBytes(std::move(bytes)), mWorker(&SoundDecodeJob::run, this)
{
}

SoundDecodeJob::~SoundDecodeJob()
{
    cancel();
    if (mWorker.joinable())
        mWorker.join();
    if (mBuffer)
        mBuffer->Release();
    mDevice->Release();
}

void SoundDecodeJob::run()
{
    mBuffer = decodeMp3ToBuffer(mDevice, mBytes.data(), mBytes.size(), mCancel);
    std::vector<uint8_t>().swap(mBytes);
    mFinished.store(true, std::memory_order_release);
}

IDirectSoundBuffer8* SoundDecodeJob::takeBuffer()
{
    if (mWorker.joinable())
        mWorker.join();
    IDirectSoundBuffer8* buffer = mBuffer;
    mBuffer = nullptr;
    return buffer;
}
