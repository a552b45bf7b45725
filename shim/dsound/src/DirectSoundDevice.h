/*
 * Declares the reference-counted object through which a program makes and duplicates sound
 * buffers, all of them working on the one SoundDevice it holds by shared pointer.
 */
#pragma once

#include <atomic>
#include <memory>

#include "dsound/DSound.h"

struct SoundDevice;

// The device object: makes buffers and holds the one primary buffer.
class DirectSoundDevice final : public IDirectSound8 {
public:
    explicit DirectSoundDevice(const std::shared_ptr<SoundDevice>& device);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer8** buffer, void* outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

    SoundDevice& shared() { return *mDevice; }

private:
    ~DirectSoundDevice() override;

    std::shared_ptr<SoundDevice> mDevice;
    // Starts at one, the reference of whoever constructs the object; the private destructor keeps
    // outside code from deleting it directly.
    std::atomic<ULONG> mRefs{1};
    IDirectSoundBuffer8* mPrimary = nullptr;
};
