#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The pictures LoadCursorFromFileA reads, decoded without a window: the first
// image of an icon or cursor directory, or a "BM" bitmap. Cursor files are
// outside input (a game names them, a download may bring them), so every
// header is held to the same rule before a picture is allocated: sides of 1
// to kMaxSide pixels, and pixel rows that lie inside the file. A 118-byte
// bitmap claiming 16,384 x 16,384 pixels would otherwise cost 1 GB.
class CursorFile {
public:
    static constexpr int kMaxSide = 256;
    // The most of a file that is read: a 256 x 256 picture of 32-bit pixels
    // with its mask, headers and palette takes about 270 KB, so the first
    // image of any directory lies well inside. What lies past is not read.
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

    struct Picture {
        int width = 0;
        int height = 0;
        int hotX = 0;
        int hotY = 0;
        // 0xAARRGGBB, rows top to bottom.
        std::vector<uint32_t> argb;
    };

    enum class Result {
        Decoded,
        // Not a cursor, icon or bitmap within the rule above.
        Refused,
        // A directory whose image is PNG-compressed, which is not read.
        PngImage,
    };

    // Anything but Decoded leaves the picture empty.
    static Result decode(const uint8_t* data, std::size_t size, Picture& picture);

    // At most kMaxFileBytes of the file at path (a native path); false when
    // it cannot be opened or read.
    static bool read(const std::string& path, std::vector<uint8_t>& bytes);

private:
    static Result decodeDirectory(const uint8_t* data, std::size_t size, Picture& picture);
    static bool decodeDib(const uint8_t* data, std::size_t size, std::size_t at, std::size_t length, Picture& picture);
    static bool bitmapFits(const uint8_t* data, std::size_t size);
    static bool decodeBitmap(const uint8_t* data, std::size_t size, Picture& picture);
};
