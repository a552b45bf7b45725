// MP3 decoder: any bytes decode without a fault and without reading past
// the block; the stream's frame count is what reading hands out; every
// decode call consumes bytes until the block is used up.
#include "FuzzCheck.h"

#include "audio/Mp3Decoder.h"
#include "audio/Mp3Stream.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput) {
        return 0;
    }
    // A private copy of exactly the input's size, so that a read past its
    // end is caught.
    std::vector<uint8_t> bytes(data, data + size);

    auto stream = std::make_unique<Mp3Stream>();
    std::memset(stream.get(), 0, sizeof(Mp3Stream));
    if (mp3OpenMemory(stream.get(), bytes.data(), bytes.size())) {
        FUZZ_CHECK(stream->channels == 1 || stream->channels == 2);
        uint64_t count = 0;
        FUZZ_CHECK(mp3GetFrameCount(stream.get(), &count));
        FUZZ_CHECK(count <= uint64_t(size) * 1152);
        std::vector<int16_t> pcm(size_t(count) * size_t(stream->channels));
        FUZZ_CHECK(mp3ReadFramesS16(stream.get(), pcm.data(), count) == count);
        FUZZ_CHECK(mp3ReadFramesS16(stream.get(), pcm.data(), 1) == 0);
        mp3Close(stream.get());
    }

    auto decoder = std::make_unique<Mp3Decoder>();
    std::memset(decoder.get(), 0, sizeof(Mp3Decoder));
    std::vector<int16_t> pcm(1152 * 2);
    size_t at = 0;
    while (at < bytes.size()) {
        Mp3FrameInfo info;
        int frames = mp3DecodeFrame(decoder.get(), bytes.data() + at, int(bytes.size() - at), pcm.data(), &info);
        FUZZ_CHECK(frames == 0 || frames == 384 || frames == 576 || frames == 1152);
        FUZZ_CHECK(info.frameBytes >= 0 && size_t(info.frameBytes) <= bytes.size() - at);
        if (info.frameBytes == 0) {
            break;
        }
        at += size_t(info.frameBytes);
    }
    return 0;
}
