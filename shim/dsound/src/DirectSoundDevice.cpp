/*
 * Implements the sound device object on top of a SoundDevice that it shares with its buffers. The
 * two creation functions differ in the flag they give SoundDevice: one needs an output that
 * initialises, the other makes a device whose mix is pulled through DSoundShim_Render. Secondary
 * buffers are made by their own class, while the primary buffer is made once, with the device, and
 * handed out again on each request.
 */
#include "DirectSoundDevice.h"

#include <new>

#include "PrimarySoundBuffer.h"
#include "SecondarySoundBuffer.h"
#include "SoundDevice.h"
#include "dsound/DSoundShim.h"

DirectSoundDevice::DirectSoundDevice(const std::shared_ptr<SoundDevice>& device)
    : mDevice(device), mPrimary(new PrimarySoundBuffer(device))
{
}

DirectSoundDevice::~DirectSoundDevice()
{
    // Gives back only the device's own reference; a caller that still holds the primary buffer has
    // one of its own.
    mPrimary->Release();
}

ULONG DirectSoundDevice::AddRef()
{
    return mRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG DirectSoundDevice::Release()
{
    // Acquire-release makes what other threads wrote before their Release visible to the thread
    // that deletes the object. AddRef publishes nothing, so relaxed order is enough there.
    ULONG left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectSoundDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** buffer, void* outer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer)
        return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // The primary buffer gets its format through SetFormat, so a size or a format given here
        // is refused.
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        mPrimary->AddRef();
        *buffer = mPrimary;
        return DS_OK;
    }
    return SecondarySoundBuffer::create(mDevice, *desc, buffer);
}

HRESULT DirectSoundDevice::DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** duplicate)
{
    if (!duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (!original)
        return DSERR_INVALIDPARAM;
    // Every buffer is one of ours; only a secondary buffer of this device
    // has bytes to share.
    auto* secondary = dynamic_cast<SecondarySoundBuffer*>(original);
    if (!secondary || !secondary->belongsTo(mDevice.get()))
        return DSERR_INVALIDCALL;
    return secondary->duplicate(duplicate);
}

HRESULT DirectSoundDevice::SetCooperativeLevel(HWND window, DWORD level)
{
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    mDevice->level.store(level);
    return DS_OK;
}

HRESULT DirectSoundCreate8(const void* device, IDirectSound8** sound, void* outer)
{
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_INVALIDPARAM;
    if (device)
        return DSERR_NODRIVER;
    // Only the driver is settled here: the device opens with the first
    // sound buffer made, so a program that plays nothing never runs SDL's
    // audio thread.
    auto shared = std::make_shared<SoundDevice>(true);
    // On failure the local pointer drops the SoundDevice again and *sound stays null.
    if (!shared->output->init())
        return DSERR_NODRIVER;
    *sound = new DirectSoundDevice(shared);
    return DS_OK;
}

HRESULT DSoundShim_CreateOffline(IDirectSound8** sound)
{
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = new DirectSoundDevice(std::make_shared<SoundDevice>(false));
    return DS_OK;
}

HRESULT DSoundShim_Render(IDirectSound8* sound, short* out, DWORD frames)
{
    if (!sound || (!out && frames > 0))
        return DSERR_INVALIDPARAM;
    // Every device object this layer hands out is one of ours.
    SoundDevice& device = static_cast<DirectSoundDevice*>(sound)->shared();
    // With an output, its own thread already advances the buffers, and a second reader would take
    // periods away from it.
    if (device.output)
        return DSERR_INVALIDCALL;
    device.mixer.render(out, int(frames));
    return DS_OK;
}
