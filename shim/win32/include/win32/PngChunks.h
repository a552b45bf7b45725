#pragma once

#include <cstddef>
#include <cstdint>

// A look at a PNG's chunk lengths before a decoder sees the bytes. The
// system's PNG reader allocates an ancillary chunk (text, palettes,
// profiles, Exif) at the length its header claims before it reads a byte of
// it, so a few bytes claiming 2 GB cost 2 GB; no chunk of a file can be
// longer than the bytes the file has left, so such a file is refused here.
class PngChunks {
public:
    // The largest length a chunk may state (the format's own bound).
    static constexpr std::size_t kMaxChunk = 0x7fffffffu;

    // True when data starts with the PNG signature and every chunk up to IEND
    // (or the end of the bytes) states a length that the bytes after its
    // header still hold, with its check value. Bytes after IEND are not read.
    static bool lengthsFit(const unsigned char* data, std::size_t size);

    // The one rule both PNG readers (textures, and the map's tile pictures)
    // hold a header to before the picture is allocated. A side may reach
    // 16,384 (a long strip), the picture 2^26 pixels (256 MB at four bytes a
    // pixel); and no more pixels than the file can hold: deflate gives at
    // most 1,032 bytes per byte and a pixel takes at least a bit of them.
    static constexpr std::uint32_t kMaxSide = 16384;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 26;
    static constexpr std::uint64_t kPixelBytesPerByte = 32 * 1032;
    static bool pictureFits(std::uint32_t width, std::uint32_t height, std::size_t fileSize)
    {
        return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
               std::uint64_t(width) * height <= kMaxPixels &&
               std::uint64_t(width) * height * 4 <= std::uint64_t(fileSize) * kPixelBytesPerByte;
    }
};
