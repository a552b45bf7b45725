#include "platform/sound/Mp3BufferDecoder.h"

#include <algorithm>
#include <memory>

#include "audio/Mp3Stream.h"
#include "platform/sound/Mp3GaplessInfo.h"

namespace {

// About a second of 44.1 kHz sound between two looks at the cancel flag.
constexpr uint64_t kChunkFrames = 1 << 15;
// The most PCM a byte of file gives at the standard bit rates: MPEG-2 layer
// II or III at 8 kbit/s and 24 kHz, 96 bytes of 16-bit stereo. Free-format
// frames can be made smaller than any encoder writes (a 16-byte layer II
// frame decodes to 4,608 bytes, 288 a byte), so the sound is held to this
// rate: such a stream plays cut short instead of sizing the buffer.
constexpr uint64_t kMaxPcmBytesPerByte = 96;

struct StreamCloser {
    void operator()(Mp3Stream* stream) const
    {
        mp3Close(stream);
        delete stream;
    }
};

}  // namespace

DecodedMp3 decodeMp3(IDirectSound8* device, const uint8_t* bytes, size_t size, const std::atomic<bool>& cancelled,
                     const std::shared_ptr<SoundPcmBudget>& budget)
{
    DecodedMp3 decoded;
    if (!device || !bytes || size == 0)
        return decoded;
    // The decoder state is large (about 16 KB): on the heap, zero-filled as
    // the stream wants it.
    std::unique_ptr<Mp3Stream, StreamCloser> stream(new Mp3Stream());
    if (!mp3OpenMemory(stream.get(), bytes, size))
        return decoded;
    uint64_t frames = 0;
    if (!mp3GetFrameCount(stream.get(), &frames, cancelled)) {
        if (cancelled.load(std::memory_order_relaxed))
            return decoded;
        frames = 0;
    }
    Mp3GaplessInfo gapless;
    Mp3GaplessInfo::read(bytes, size, gapless);
    uint64_t skip = 0;
    uint64_t count = 0;
    gapless.trim(frames, skip, count);

    const int channels = stream->channels;
    const uint64_t blockAlign = uint64_t(channels) * 2;
    if (count == 0 || channels < 1 || channels > 2)
        return decoded;
    count = std::min<uint64_t>(count, uint64_t(size) * kMaxPcmBytesPerByte / blockAlign);
    if (count == 0 || count > DSBSIZE_MAX / blockAlign)
        return decoded;
    decoded.pcmBytes = count * blockAlign;
    if (budget) {
        decoded.charge = SoundPcmBudget::reserve(budget, decoded.pcmBytes);
        if (decoded.charge.bytes() == 0) {
            decoded.refused = true;
            return decoded;
        }
    }

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = DWORD(stream->sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(blockAlign);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = DWORD(decoded.pcmBytes);
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer8* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) {
        decoded.charge.reset();
        return decoded;
    }

    void* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(0, 0, &data, &length, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        buffer->Release();
        decoded.charge.reset();
        return decoded;
    }
    auto* pcm = static_cast<int16_t*>(data);
    if (skip > 0)
        mp3SeekToFrame(stream.get(), skip);
    // A stream that ends early leaves the rest of the buffer silent.
    for (uint64_t done = 0; done < count && !cancelled.load(std::memory_order_relaxed);) {
        uint64_t want = count - done < kChunkFrames ? count - done : kChunkFrames;
        uint64_t got = mp3ReadFramesS16(stream.get(), pcm + done * uint64_t(channels), want);
        done += got;
        if (got < want)
            break;
    }
    buffer->Unlock(data, length, nullptr, 0);
    if (cancelled.load(std::memory_order_relaxed)) {
        buffer->Release();
        decoded.charge.reset();
        return decoded;
    }
    decoded.buffer = buffer;
    return decoded;
}

IDirectSoundBuffer8* decodeMp3ToBuffer(IDirectSound8* device, const uint8_t* bytes, size_t size,
                                       const std::atomic<bool>& cancelled)
{
    return decodeMp3(device, bytes, size, cancelled, nullptr).buffer;
}
