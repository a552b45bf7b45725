/*
 * Answers the buffer interface for the device's output itself, which has a format but no data,
 * cursor, volume or pan. The calls that matter are GetFormat and SetFormat, which read and change
 * the mixer's output rate and channel count. Play and Stop succeed without touching any state, and
 * the remaining controls return a fixed error. The mixer's mutex guards the format, because the
 * mixer renders under that same lock.
 */
#include "PrimarySoundBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "SoundDevice.h"

PrimarySoundBuffer::PrimarySoundBuffer(const std::shared_ptr<SoundDevice>& device) : mDevice(device) {}

ULONG PrimarySoundBuffer::AddRef()
{
    return mRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG PrimarySoundBuffer::Release()
{
    ULONG left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The count that reaches zero deletes the object, so left is a local copy and no member may be
    // touched after this.
    if (left == 0)
        delete this;
    return left;
}

HRESULT PrimarySoundBuffer::GetCaps(DSBCAPS* caps)
{
    if (!caps || caps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    caps->dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = 0;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    return DSERR_INVALIDCALL;
}

HRESULT PrimarySoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    // A null format is a size query: the caller learns how many bytes to allocate and then calls
    // again.
    if (!format) {
        if (!sizeWritten)
            return DSERR_INVALIDPARAM;
        *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    WAVEFORMATEX current;
    {
        // Rate and channels are read under one lock, so the reported pair is one the mixer really
        // had, not half of a change in progress.
        std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
        current = SoundDevice::pcmFormat(mDevice->mixer.outputRate(), mDevice->mixer.outputChannels());
    }
    // A short destination gets only the leading bytes: with sizeAllocated 16, 16 bytes are copied
    // and 16 is reported.
    DWORD size = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
    std::memcpy(format, &current, size);
    if (sizeWritten)
        *sizeWritten = size;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::GetVolume(LONG* volume)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::GetPan(LONG* pan)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::GetFrequency(DWORD* frequency)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    return DS_OK;
}

HRESULT PrimarySoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                                 DWORD flags)
{
    // Writing the output directly is not offered: every sound goes through
    // a secondary buffer.
    return DSERR_PRIOLEVELNEEDED;
}

HRESULT PrimarySoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags)
{
    return reserved == 0 ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT PrimarySoundBuffer::SetCurrentPosition(DWORD position)
{
    return DSERR_INVALIDCALL;
}

HRESULT PrimarySoundBuffer::SetFormat(const WAVEFORMATEX* format)
{
    if (!format)
        return DSERR_INVALIDPARAM;
    if (mDevice->level.load() < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    // The block alignment must agree with the channels, 2 bytes for mono and 4 for stereo, since
    // samples are 16 bits.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 ||
        (format->nChannels != 1 && format->nChannels != 2) || format->nBlockAlign != format->nChannels * 2 ||
        format->nSamplesPerSec < 8000 || format->nSamplesPerSec > 192000)
        return DSERR_BADFORMAT;
    int rate = int(format->nSamplesPerSec);
    int channels = format->nChannels;
    int oldRate, oldChannels;
    {
        // The old format is remembered for the fallback below. The lock ends with this block, so
        // the output is not switched while rendering is held up on the mutex.
        std::lock_guard<std::mutex> guard(mDevice->mixer.mutex());
        oldRate = mDevice->mixer.outputRate();
        oldChannels = mDevice->mixer.outputChannels();
        if (rate == oldRate && channels == oldChannels)
            return DS_OK;
        // An offline device has no output to reopen, so the mixer takes the new format directly,
        // still under the lock.
        if (!mDevice->output) {
            mDevice->mixer.setOutputFormat(rate, channels);
            return DS_OK;
        }
    }
    if (mDevice->output->setFormat(rate, channels))
        return DS_OK;
    // The device refused the format: keep playing in the old one.
    mDevice->output->setFormat(oldRate, oldChannels);
    return DSERR_BADFORMAT;
}

HRESULT PrimarySoundBuffer::SetVolume(LONG volume)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::SetPan(LONG pan)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::SetFrequency(DWORD frequency)
{
    return DSERR_CONTROLUNAVAIL;
}

HRESULT PrimarySoundBuffer::Stop()
{
    return DS_OK;
}

HRESULT PrimarySoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2)
{
    return DSERR_INVALIDCALL;
}
