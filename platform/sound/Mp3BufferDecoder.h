#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsound/DSound.h"
#include "platform/sound/SoundPcmBudget.h"

// What a decode made of a file.
struct DecodedMp3 {
    // The buffer (the caller's reference); null when none was made.
    IDirectSoundBuffer8* buffer = nullptr;
    // The PCM the file decodes to, once its frames were counted: the
    // buffer's size, or what a refused one would have held.
    uint64_t pcmBytes = 0;
    // The budget had no room for that PCM: nothing was allocated.
    bool refused = false;
    // The budget's share the buffer holds (empty without a budget).
    SoundPcmBudget::Charge charge;
};

// Decodes MP3 bytes whole into a new secondary buffer of the device, with
// volume and pan control, in the stream's own channel count and rate and
// trimmed to the encoded signal (Mp3GaplessInfo). The PCM is decoded
// straight into the locked buffer, so no second copy of it ever exists.
// With a budget, the buffer's size is taken from it before the buffer is
// made, and the file is refused when it has no room. No buffer when the
// bytes do not decode, when the buffer cannot be made or locked, or when
// `cancelled` was raised (checked between chunks).
DecodedMp3 decodeMp3(IDirectSound8* device, const uint8_t* bytes, size_t size, const std::atomic<bool>& cancelled,
                     const std::shared_ptr<SoundPcmBudget>& budget);

// The buffer alone, with no budget; null when none was made.
IDirectSoundBuffer8* decodeMp3ToBuffer(IDirectSound8* device, const uint8_t* bytes, size_t size,
                                       const std::atomic<bool>& cancelled);
