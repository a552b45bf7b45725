/*
 * Works out which part of a decoded MP3 is signal, by parsing the bytes of its first frame.
 * Reading skips an ID3v2 tag, validates the frame header, then steps over the optional Xing fields
 * to the encoder's tag. Trimming turns the numbers found into a range of the decoded stream; a
 * record that was never filled in keeps all of it.
 */
#include "platform/sound/Mp3GaplessInfo.h"

#include <cstring>

namespace {

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Bytes taken by an ID3v2 tag at the start, 0 when there is none.
size_t id3Size(const uint8_t* bytes, size_t size)
{
    if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0)
        return 0;
    // Four 7-bit digits with the high bit clear: 00 00 02 01 gives 2 * 128 + 1 = 257, so the tag
    // takes 267 bytes without a footer.
    uint32_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (bytes[i] & 0x80)
            return 0;
        body = (body << 7) | bytes[i];
    }
    bool footer = (bytes[5] & 0x10) != 0;
    return 10 + size_t(body) + (footer ? 10 : 0);
}

bool isEncoderName(const uint8_t* p)
{
    return std::memcmp(p, "LAME", 4) == 0 || std::memcmp(p, "Lavf", 4) == 0 || std::memcmp(p, "Lavc", 4) == 0;
}

}  // namespace

bool Mp3GaplessInfo::read(const uint8_t* bytes, size_t size, Mp3GaplessInfo& info)
{
    if (!bytes)
        return false;
    size_t at = id3Size(bytes, size);
    // The tag's claimed size may exceed the file, so the first test must come before the
    // subtraction, which would wrap.
    if (at >= size || size - at < 4)
        return false;
    const uint8_t* header = bytes + at;
    size_t room = size - at;
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return false;
    int version = (header[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (header[1] >> 1) & 3;    // 1: Layer III
    bool crc = (header[1] & 1) == 0;
    int bitrate = header[2] >> 4;
    int rate = (header[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrate == 15 || rate == 3)
        return false;
    bool mono = (header[3] >> 6) == 3;
    bool mpeg1 = version == 3;
    size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // The tag follows the side information: 4 + 32 = 36 bytes into an MPEG-1 stereo frame without
    // CRC.
    size_t tag = 4 + (crc ? 2 : 0) + sideInfo;
    if (room < tag + 8)
        return false;
    const uint8_t* xing = header + tag;
    if (std::memcmp(xing, "Xing", 4) != 0 && std::memcmp(xing, "Info", 4) != 0)
        return false;

    Mp3GaplessInfo found;
    found.infoFrame = true;
    found.samplesPerFrame = mpeg1 ? 1152 : 576;
    uint32_t flags = bigEndian32(xing + 4);
    size_t field = tag + 8;
    if (flags & 1) {
        if (room < field + 4)
            return false;
        found.frames = bigEndian32(header + field);
        field += 4;
    }
    field += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The encoder's tag: a 9-byte name, then the delay and the padding as
    // two 12-bit numbers at bytes 21 to 23.
    if (room >= field + 24 && isEncoderName(header + field)) {
        const uint8_t* lame = header + field;
        found.lameTag = true;
        // Bytes 24 03 E8 (hex) give a delay of 0x240 = 576 and a padding of 0x3E8 = 1000.
        found.encoderDelay = (lame[21] << 4) | (lame[22] >> 4);
        found.encoderPadding = ((lame[22] & 0x0F) << 8) | lame[23];
    }
    info = found;
    return true;
}

void Mp3GaplessInfo::trim(uint64_t decoded, uint64_t& skip, uint64_t& count) const
{
    skip = 0;
    count = decoded;
    if (!infoFrame || samplesPerFrame <= 0)
        return;
    uint64_t start = uint64_t(samplesPerFrame);
    uint64_t length = decoded > start ? decoded - start : 0;
    if (lameTag) {
        start += uint64_t(encoderDelay) + kDecoderDelay;
        uint64_t edges = uint64_t(encoderDelay) + uint64_t(encoderPadding);
        if (frames > 0 && uint64_t(frames) * uint64_t(samplesPerFrame) > edges) {
            // With 100 frames of 1152, delay 576 and padding 1000, start is 1152 + 576 + 529 =
            // 2257 and length is 115200 - 1576 = 113624.
            length = uint64_t(frames) * uint64_t(samplesPerFrame) - edges;
        } else {
            // Without a usable frame count the end is cut instead: the decoder's delay pushes the
            // signal 529 samples into the padding, so only the remainder goes.
            uint64_t tail = encoderPadding > kDecoderDelay ? uint64_t(encoderPadding - kDecoderDelay) : 0;
            length = decoded > start + tail ? decoded - start - tail : 0;
        }
    }
    // A stream cut short keeps what it has; a tag that would leave nothing
    // is not trusted at all.
    if (start >= decoded)
        return;
    if (length > decoded - start)
        length = decoded - start;
    if (length == 0)
        return;
    skip = start;
    count = length;
}
