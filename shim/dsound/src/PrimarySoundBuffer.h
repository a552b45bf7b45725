#pragma once

#include <atomic>
#include <memory>

#include "dsound/DSound.h"

struct SoundDevice;

// The device's output as a buffer: setting its format reopens the output in
// that format. It holds no data of its own and cannot be locked.
class PrimarySoundBuffer final : public IDirectSoundBuffer8 {
public:
    explicit PrimarySoundBuffer(const std::shared_ptr<SoundDevice>& device);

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
    // PCM, 16 bits, one or two channels, 8000 to 192000 Hz; needs the
    // priority cooperative level.
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;

private:
    ~PrimarySoundBuffer() override = default;

    std::shared_ptr<SoundDevice> mDevice;
    std::atomic<ULONG> mRefs{1};
};
