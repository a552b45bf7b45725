// Cursor files are outside input: a bitmap's header is held to the same rule
// as an icon's before anything is decoded (the bitmap decoder makes the
// surface its header claims before it reads a pixel), and only the start of
// a file is read.
#include <gtest/gtest.h>

#include "tests/support/LargestAllocation.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32/CursorFile.h"
#include "win32/Windows.h"

namespace {

void put16(std::string& s, unsigned v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A "BM" file: the 40-byte header of width x height pixels of bpp bits
// using `colours` colours (at most 256 of them written as the palette), then
// `pixels` bytes of pixel rows (the rows' whole size when negative).
std::string bitmap(int32_t width, int32_t height, unsigned bpp, uint32_t colours = 0, long pixels = -1)
{
    const long rows = height < 0 ? -long(height) : long(height);
    const long whole = ((long(width) * bpp + 31) / 32) * 4 * rows;
    const uint32_t written = colours < 256 ? colours : 256;
    const uint32_t offset = 14 + 40 + written * 4;
    std::string info;
    put32(info, 40);
    put32(info, uint32_t(width));
    put32(info, uint32_t(height));
    put16(info, 1);
    put16(info, bpp);
    put32(info, 0);
    put32(info, 0);
    put32(info, 2835);
    put32(info, 2835);
    put32(info, colours);
    put32(info, 0);
    std::string file = "BM";
    const long count = pixels < 0 ? whole : pixels;
    put32(file, uint32_t(offset + count));
    put32(file, 0);
    put32(file, offset);
    file += info;
    for (uint32_t i = 0; i < written; ++i)
        put32(file, 0x00FF0000u + i);
    // Pixels of 24 bits (blue, green, red): the bottom row, first in the
    // file, blue, and the others red. Other depths: all zero.
    const long stride = ((long(width) * bpp + 31) / 32) * 4;
    for (long i = 0; i < count; ++i) {
        const long inRow = i % stride;
        const bool blue = i < stride;
        const bool set = bpp == 24 && inRow < long(width) * 3 && inRow % 3 == (blue ? 0 : 2);
        file += char(set ? 0xFF : 0);
    }
    return file;
}

// A 2 x 2 cursor of 32-bit pixels, hot spot (1, 1).
std::string cursorFile()
{
    std::string image;
    put32(image, 40);
    put32(image, 2);
    put32(image, 4);
    put16(image, 1);
    put16(image, 32);
    for (int i = 0; i < 6; ++i)
        put32(image, 0);
    for (int i = 0; i < 4; ++i)
        put32(image, 0xFF00FF00u);
    for (int i = 0; i < 2; ++i)
        put32(image, 0);
    std::string file;
    put16(file, 0);
    put16(file, 2);
    put16(file, 1);
    file += std::string("\x02\x02\x00\x00", 4);
    put16(file, 1);
    put16(file, 1);
    put32(file, static_cast<uint32_t>(image.size()));
    put32(file, 22);
    return file + image;
}

}  // namespace

TEST(CursorFile, BitmapsAreHeldToTheIconRuleBeforeTheyAreDecoded)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"32 x 32 of 24-bit pixels", bitmap(32, 32, 24), true},
        {"256 x 256 of 32-bit pixels, rows top-down", bitmap(256, -256, 32), true},
        {"8 x 8 of 8-bit indices, 16 colours", bitmap(8, 8, 8, 16), true},
        {"118 bytes claiming 16384 x 16384", bitmap(16384, 16384, 32, 0, 64), false},
        {"118 bytes claiming 16384 rows top-down", bitmap(16, -16384, 32, 0, 64), false},
        {"a side past 256", bitmap(257, 1, 24), false},
        {"no rows", bitmap(4, 0, 24), false},
        {"rows cut short", bitmap(32, 32, 32, 0, 32 * 31 * 4), false},
        {"a palette past 256 colours", bitmap(8, 8, 8, 1u << 30, 64), false},
        {"a header longer than the file", bitmap(4, 4, 24).substr(0, 30), false},
    };
    TempFolder folder;
    LargestAllocation::available();
    for (const Case& c : cases) {
        const std::string path = folder.file("cursor.bmp");
        writeFile(path, c.bytes);
        LargestAllocation::reset();
        HCURSOR cursor = LoadCursorFromFileA(path.c_str());
        EXPECT_EQ(cursor != nullptr, c.loads) << c.what;
        if (LargestAllocation::available()) {
            EXPECT_LT(LargestAllocation::get(), std::size_t(1) << 20) << c.what;
        }
        if (cursor)
            DestroyCursor(cursor);
    }
}

TEST(CursorFile, BitmapRowsArriveTopToBottom)
{
    const std::string file = bitmap(2, 3, 24);
    CursorFile::Picture picture;
    ASSERT_EQ(CursorFile::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), picture),
              CursorFile::Result::Decoded);
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 3);
    ASSERT_EQ(picture.argb.size(), 6u);
    // The file's first row is the picture's bottom one.
    EXPECT_EQ(picture.argb[4], 0xFF0000FFu);
    EXPECT_EQ(picture.argb[0], 0xFFFF0000u);
    EXPECT_EQ(picture.hotX, 0);
}

// A cursor file followed by 64 MB (a sparse tail, so writing it costs
// nothing): the cursor at its start loads, and the tail is never read.
TEST(CursorFile, OnlyTheStartOfAFileIsRead)
{
    TempFolder folder;
    const std::string path = folder.file("long.cur");
    writeFile(path, cursorFile());
    ASSERT_EQ(truncate(path.c_str(), 64 << 20), 0);
    PeakLiveBytes::reset();
    HCURSOR cursor = LoadCursorFromFileA(path.c_str());
    const std::size_t peak = PeakLiveBytes::get();
    ASSERT_NE(cursor, nullptr);
    DestroyCursor(cursor);
    if (PeakLiveBytes::measured()) {
        EXPECT_LT(peak, CursorFile::kMaxFileBytes + (std::size_t(4) << 20));
    }
}
