#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsound/DSound.h"

// Decodes MP3 bytes whole into a new secondary buffer of the device, with
// volume and pan control, in the stream's own channel count and rate and
// trimmed to the encoded signal (Mp3GaplessInfo). The PCM is decoded
// straight into the locked buffer, so no second copy of it ever exists.
// Null when the bytes do not decode, when the buffer cannot be made or
// locked, or when `cancelled` was raised (checked between chunks).
IDirectSoundBuffer8* decodeMp3ToBuffer(IDirectSound8* device, const uint8_t* bytes, size_t size,
                                       const std::atomic<bool>& cancelled);
