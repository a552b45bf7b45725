/*
 * Turns the bytes of a cursor, icon or BMP file into top-down rows of 32-bit ARGB pixels plus a
 * hot spot. A caller loads the bytes with read and hands them to decode, which looks at the first
 * two bytes and takes one of two paths. An icon directory is unpacked here by hand, while a "BM"
 * file has its header checked first and is then loaded by SDL. Both paths share the little-endian
 * readers, the side limit and the row size rule, and keep no state between calls.
 */
#include "win32/CursorFile.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Builds the value byte by byte, so neither host byte order nor alignment matters. It checks no
// bounds: the caller must know that four bytes exist at `at`.
uint32_t readU32(const uint8_t* b, std::size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t readU16(const uint8_t* b, std::size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Takes 64 bits so that callers can pass signed or negated header values unchanged; zero and
// negative sides are refused too.
bool sideFits(int64_t side)
{
    return side >= 1 && side <= CursorFile::kMaxSide;
}

// Bytes of one row of pixels, padded to 32 bits as both formats store them.
std::size_t rowBytes(int64_t width, unsigned bitsPerPixel)
{
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes.
    return ((std::size_t(width) * bitsPerPixel + 31) / 32) * 4;
}

}  // namespace

// The picture is reset up front, so nothing from an earlier decode survives a refusal.
CursorFile::Result CursorFile::decode(const uint8_t* data, std::size_t size, Picture& picture)
{
    picture = Picture();
    if (!data)
        return Result::Refused;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return decodeBitmap(data, size, picture) ? Result::Decoded : Result::Refused;
    const Result result = decodeDirectory(data, size, picture);
    // The directory path stores the hot spot before the bitmap is checked, so a failure has to
    // clear it again.
    if (result != Result::Decoded)
        picture = Picture();
    return result;
}

// Opens at the end so that tellg gives the length, then rewinds. A file longer than kMaxFileBytes
// is cut to that size rather than refused, and an empty one succeeds with no bytes.
bool CursorFile::read(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff length = in.tellg();
    if (length < 0 || !in.seekg(0))
        return false;
    bytes.resize(static_cast<std::size_t>(std::min<std::streamoff>(length, std::streamoff(kMaxFileBytes))));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank meanwhile gives what it still had.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// Icon directory: reserved 0, type 2 (cursor) or 1 (icon), entry count, then
// 16-byte entries; the first entry is used.
CursorFile::Result CursorFile::decodeDirectory(const uint8_t* data, std::size_t size, Picture& picture)
{
    // 22 bytes are the 6-byte directory header and one 16-byte entry, which covers each fixed
    // offset read below.
    if (size < 22 || readU16(data, 0) != 0 || (readU16(data, 2) != 1 && readU16(data, 2) != 2) || readU16(data, 4) == 0)
        return Result::Refused;
    const bool isCursor = readU16(data, 2) == 2;
    const uint32_t length = readU32(data, 14);
    const uint32_t offset = readU32(data, 18);
    // Testing offset first keeps size - offset from wrapping; adding offset and length in 32 bits
    // could overflow.
    if (offset >= size || length > size - offset)
        return Result::Refused;
    if (length >= 8 && std::memcmp(&data[offset], "\x89PNG", 4) == 0)
        return Result::PngImage;
    // Cursor entries keep the hot spot at bytes 10 and 12; in icon entries those bytes mean
    // something else, so icons get 0, 0.
    picture.hotX = isCursor ? readU16(data, 10) : 0;
    picture.hotY = isCursor ? readU16(data, 12) : 0;
    return decodeDib(data, size, offset, length, picture) ? Result::Decoded : Result::Refused;
}

// One device-independent bitmap of an icon directory: the colour rows and
// then the transparency mask, both bottom-up, height counting both.
bool CursorFile::decodeDib(const uint8_t* data, std::size_t size, std::size_t at, std::size_t length, Picture& picture)
{
    if (length < 40 || at + length > size)
        return false;
    const uint32_t headerSize = readU32(data, at);
    const int32_t width = static_cast<int32_t>(readU32(data, at + 4));
    const int32_t doubledHeight = static_cast<int32_t>(readU32(data, at + 8));
    const uint16_t bpp = readU16(data, at + 14);
    const uint32_t compression = readU32(data, at + 16);
    const uint32_t colorsUsed = readU32(data, at + 32);
    // The stored height covers colour and mask rows together: 64 means a picture 32 high.
    const int32_t height = doubledHeight / 2;
    if (headerSize < 40 || headerSize > length || compression != 0 || !sideFits(width) || !sideFits(height) ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return false;
    const std::size_t paletteCount = bpp <= 8 ? (colorsUsed ? colorsUsed : (1u << bpp)) : 0;
    // Refused before the count is multiplied, so a huge colour count cannot push the offsets below
    // out of range.
    if (paletteCount > 256)
        return false;
    const std::size_t palette = at + headerSize;
    const std::size_t colorRows = palette + paletteCount * 4;
    const std::size_t colorStride = rowBytes(width, bpp);
    const std::size_t maskRows = colorRows + colorStride * std::size_t(height);
    const std::size_t maskStride = rowBytes(width, 1);
    // For 32x32 at 4 bits with a 40-byte header and 16 colours, colour rows start at 104, the mask
    // at 616, and it ends at 744. A missing or short mask is tolerated, but missing colour rows
    // are not.
    const bool hasMask = maskRows + maskStride * std::size_t(height) <= at + length;
    if (maskRows > at + length)
        return false;

    picture.width = width;
    picture.height = height;
    picture.argb.assign(std::size_t(width) * std::size_t(height), 0u);
    bool anyAlpha = false;
    for (int32_t row = 0; row < height; ++row) {
        // Flips the picture: output row 0 comes from the last stored row.
        const std::size_t src = colorRows + std::size_t(height - 1 - row) * colorStride;
        for (int32_t col = 0; col < width; ++col) {
            uint32_t pixel = 0;
            if (bpp == 32) {
                pixel = readU32(data, src + std::size_t(col) * 4);
                anyAlpha = anyAlpha || (pixel >> 24) != 0;
            } else if (bpp == 24) {
                const std::size_t p = src + std::size_t(col) * 3;
                pixel = uint32_t(data[p]) | (uint32_t(data[p + 1]) << 8) | (uint32_t(data[p + 2]) << 16);
            } else {
                const std::size_t bit = std::size_t(col) * bpp;
                // Leftmost pixels sit in the high bits. At 4 bits, column 2 starts at bit 8 and
                // shifts byte 1 by 4, while column 3 starts at bit 12 and shifts it by 0.
                const unsigned index = (data[src + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past a shortened palette leaves the pixel black instead of reading
                // beyond the table.
                if (index < paletteCount)
                    pixel = readU32(data, palette + index * 4) & 0xFFFFFFu;
            }
            picture.argb[std::size_t(row) * std::size_t(width) + std::size_t(col)] = pixel;
        }
    }
    // One non-zero alpha byte means the image carries its own transparency, and the mask is
    // ignored. Otherwise alpha comes from the mask, where a set bit is transparent; without a mask
    // all pixels become opaque.
    if (!anyAlpha) {
        for (int32_t row = 0; row < height; ++row) {
            const std::size_t src = maskRows + std::size_t(height - 1 - row) * maskStride;
            for (int32_t col = 0; col < width; ++col) {
                const bool transparent = hasMask && ((data[src + std::size_t(col) / 8] >> (7 - col % 8)) & 1);
                uint32_t& pixel = picture.argb[std::size_t(row) * std::size_t(width) + std::size_t(col)];
                pixel = (pixel & 0xFFFFFFu) | (transparent ? 0u : 0xFF000000u);
            }
        }
    }
    return true;
}

// The header of a "BM" file, held to the directory's rule before the bitmap
// decoder (which makes the surface its header describes before it reads a
// pixel) sees the file: a file header of 14 bytes, then an OS/2 core header
// (12 bytes, 16-bit sides) or a Windows header (16 bytes or more, 32-bit
// sides, a negative height for rows stored top-down).
bool CursorFile::bitmapFits(const uint8_t* data, std::size_t size)
{
    constexpr std::size_t kFileHeader = 14;
    if (size < kFileHeader + 12)
        return false;
    const uint32_t pixelsAt = readU32(data, 10);
    const uint32_t headerSize = readU32(data, kFileHeader);
    if (headerSize < 12 || headerSize > size - kFileHeader)
        return false;
    int64_t width = 0, height = 0;
    unsigned bpp = 0;
    uint32_t compression = 0, colorsUsed = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = readU16(data, 18);
        // The 16-bit height is read as signed, so 0xFFF0 is -16 and counts as 16 rows.
        height = static_cast<int16_t>(readU16(data, 20));
        bpp = readU16(data, 24);
        paletteEntry = 3;
    } else {
        if (headerSize < 16)
            return false;
        width = static_cast<int32_t>(readU32(data, 18));
        height = static_cast<int32_t>(readU32(data, 22));
        bpp = readU16(data, 28);
        // Each later field is read only if the header is long enough to hold it: the colour count
        // ends at byte 50, which is 14 + 36.
        compression = headerSize >= 20 ? readU32(data, 30) : 0;
        colorsUsed = headerSize >= 36 ? readU32(data, 46) : 0;
    }
    // Negating in 64 bits keeps the lowest 32-bit height from overflowing.
    const int64_t rows = height < 0 ? -height : height;
    if (!sideFits(width) || !sideFits(rows) || bpp == 0 || bpp > 32 || colorsUsed > 256)
        return false;
    const std::size_t paletteCount = bpp <= 8 ? (colorsUsed ? colorsUsed : (std::size_t(1) << bpp)) : 0;
    const std::size_t afterPalette = kFileHeader + headerSize + paletteCount * paletteEntry;
    if (afterPalette > size)
        return false;
    // A pixel offset of zero is taken to mean that the rows follow the palette directly.
    const std::size_t first = pixelsAt ? pixelsAt : afterPalette;
    if (first >= size)
        return false;
    // Run-length coded rows have no fixed length; their picture is bounded
    // by the sides all the same.
    constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields)
        return rowBytes(width, bpp) * std::size_t(rows) <= size - first;
    return true;
}

bool CursorFile::decodeBitmap(const uint8_t* data, std::size_t size, Picture& picture)
{
    // SDL takes the length as an int, so larger sizes must be refused before the cast.
    if (!bitmapFits(data, size) || size > static_cast<std::size_t>(INT32_MAX))
        return false;
    // The final 1 makes SDL close the stream itself, also when loading fails. The stream reads
    // from `data` in place, so the buffer must outlive this call.
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
    if (!loaded)
        return false;
    // Converting gives the same 0xAARRGGBB pixels as the directory path, whatever depth the file
    // had.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface)
        return false;
    const bool fits = sideFits(surface->w) && sideFits(surface->h);
    if (fits) {
        picture.width = surface->w;
        picture.height = surface->h;
        picture.argb.resize(std::size_t(surface->w) * std::size_t(surface->h));
        const auto* rows = static_cast<const uint8_t*>(surface->pixels);
        // Copied row by row because a surface's pitch may be larger than width * 4.
        for (int y = 0; y < surface->h; ++y)
            std::memcpy(&picture.argb[std::size_t(y) * std::size_t(surface->w)],
                        rows + std::size_t(y) * std::size_t(surface->pitch), std::size_t(surface->w) * 4);
    }
    SDL_FreeSurface(surface);
    return fits;
}
