#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "SoundSamples.h"
#include "SoundVoice.h"
#include "dsound/DSound.h"

struct SoundDevice;

// A buffer of sound data with its own format, volume, pan, frequency and
// play cursor, mixed into the device's output while it plays. Duplicates
// share the data and have a cursor, volume, pan and frequency of their own.
class SecondarySoundBuffer final : public IDirectSoundBuffer8 {
public:
    // Checks the description; DSERR_INVALIDPARAM, DSERR_BADFORMAT or
    // DSERR_OUTOFMEMORY when no buffer can be made.
    static HRESULT create(const std::shared_ptr<SoundDevice>& device, const DSBUFFERDESC& desc,
                          IDirectSoundBuffer8** buffer);

    // A new buffer over the same bytes, stopped at the start, with this
    // one's volume, pan and frequency.
    HRESULT duplicate(IDirectSoundBuffer8** buffer);
    bool belongsTo(const SoundDevice* device) const { return mDevice.get() == device; }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;

private:
    SecondarySoundBuffer(const std::shared_ptr<SoundDevice>& device, DWORD flags, const WAVEFORMATEX& format,
                         const std::shared_ptr<SoundSamples>& samples);
    ~SecondarySoundBuffer() override;

    // The mixer's lock, the voices first brought to where the clock has
    // taken them when the output does not mix (SoundMixer::followClock).
    std::unique_lock<std::mutex> lockVoices();
    // Byte offset of the write cursor, the caller holding the mixer's lock.
    DWORD writeCursor() const;
    void updateGains();

    std::shared_ptr<SoundDevice> mDevice;
    std::atomic<ULONG> mRefs{1};
    DWORD mFlags;
    DWORD mBytes;
    WAVEFORMATEX mFormat;
    std::shared_ptr<SoundSamples> mSamples;
    uint8_t* mData;
    // Behind the mixer's lock, with the voice.
    LONG mVolume = 0;
    LONG mPan = 0;
    // Locks this buffer holds on the shared bytes.
    int mLocks = 0;
    SoundVoice mVoice;
};
