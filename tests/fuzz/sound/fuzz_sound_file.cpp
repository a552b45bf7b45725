// Sound files: any bytes give a sound buffer or none, without a fault and
// without reading past the block. The encoder's tag never trims more than
// was decoded, and a buffer holds whole frames of the stream's format.
#include "FuzzCheck.h"

#include "dsound/DSoundShim.h"
#include "platform/sound/Mp3BufferDecoder.h"
#include "platform/sound/Mp3GaplessInfo.h"

#include <atomic>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput) {
        return 0;
    }
    // A private copy of exactly the input's size, so that a read past its
    // end is caught.
    std::vector<uint8_t> bytes(data, data + size);

    Mp3GaplessInfo info;
    if (Mp3GaplessInfo::read(bytes.data(), bytes.size(), info)) {
        FUZZ_CHECK(info.infoFrame);
        FUZZ_CHECK(info.samplesPerFrame == 576 || info.samplesPerFrame == 1152);
        FUZZ_CHECK(info.encoderDelay >= 0 && info.encoderDelay < 4096);
        FUZZ_CHECK(info.encoderPadding >= 0 && info.encoderPadding < 4096);
    }
    for (uint64_t decoded : {uint64_t(0), uint64_t(1), uint64_t(1152), uint64_t(size) * 1152}) {
        uint64_t skip = 0, count = 0;
        info.trim(decoded, skip, count);
        FUZZ_CHECK(skip + count <= decoded);
    }

    IDirectSound8* device = nullptr;
    FUZZ_CHECK(DSoundShim_CreateOffline(&device) == DS_OK);
    std::atomic<bool> cancelled{false};
    IDirectSoundBuffer8* buffer = decodeMp3ToBuffer(device, bytes.data(), bytes.size(), cancelled);
    if (buffer) {
        WAVEFORMATEX format = {};
        FUZZ_CHECK(buffer->GetFormat(&format, sizeof format, nullptr) == DS_OK);
        FUZZ_CHECK(format.nChannels == 1 || format.nChannels == 2);
        DSBCAPS caps = {};
        caps.dwSize = sizeof caps;
        FUZZ_CHECK(buffer->GetCaps(&caps) == DS_OK);
        FUZZ_CHECK(caps.dwBufferBytes > 0 && caps.dwBufferBytes % format.nBlockAlign == 0);
        FUZZ_CHECK(caps.dwBufferBytes <= uint64_t(size) * 1152 * 4);
        buffer->Release();
    }
    device->Release();
    return 0;
}
