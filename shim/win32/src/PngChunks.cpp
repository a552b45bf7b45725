#include "win32/PngChunks.h"

#include <cstdint>
#include <cstring>

bool PngChunks::lengthsFit(const unsigned char* data, std::size_t size)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return false;
    std::size_t at = sizeof kSignature;
    // A chunk is its length (4 bytes), its type (4), its data and a check
    // value (4). A file may end early after a whole chunk: the decoder says
    // whether it had what it needed; it only never allocates past the file.
    while (size - at >= 8) {
        const std::uint32_t length = (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                                     (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
        if (length > kMaxChunk || size - at - 8 < std::size_t(length) + 4)
            return false;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + std::size_t(length);
        if (end)
            return true;
    }
    return true;
}
