/*
 * Builds map files and client grids byte by byte and runs them through MapFile and MapConverter.
 * The helpers write little-endian numbers and the tests append cell bytes by hand, so the expected
 * layout is spelled out here. Map files go from bytes to an AOIMap and back through
 * MapFile::write, while conversion goes straight from grid bytes to map bytes. A refusal must
 * leave no cells or bytes in the output.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/world/AOIMap.h"
#include "server/world/MapConverter.h"
#include "server/world/MapFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low 16 bits, low byte first: -3 goes out as FD FF.
void put16(Bytes& b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Gives 24 bytes: width at 0, height at 4, tile sizes at 20 and 22. The four values between them
// differ, so each can be told apart.
Bytes header(int32_t width, int32_t height, int tileWidth, int tileHeight)
{
    Bytes b;
    put32(b, width);
    put32(b, height);
    put32(b, 11);
    put32(b, 22);
    put16(b, 33);
    put16(b, 44);
    put16(b, tileWidth);
    put16(b, tileHeight);
    return b;
}

// A client grid: cols, rows, 48 unused bytes, then records column by column.
Bytes grid(int cols, int rows, int record, const std::vector<std::pair<int, int>>& firstAndThird)
{
    Bytes b;
    put16(b, cols);
    put16(b, rows);
    b.resize(52, 0xEE);
    for (const auto& values : firstAndThird) {
        put16(b, values.first);
        put16(b, -7);  // the second value plays no part
        put16(b, values.second);
        // A record needs at least the 6 bytes just written; 12 adds 6 filler bytes, 14 adds 8.
        b.resize(b.size() + static_cast<size_t>(record - 6), 0x80);
    }
    return b;
}

}  // namespace

TEST(WorldMapFile, CellsRoundTripWithOnlyTheValuesTheirFlagsAnnounce)
{
    // 100 px at 48 px a tile round up to 3 columns. The cells take 5, 7 and 1 bytes: a flag byte,
    // then only the values it announces.
    Bytes file = header(100, 32, 48, 32);
    file.push_back(MapCell::HAS_PICTURE | MapCell::BLOCKED);
    put16(file, -3);
    put16(file, 4);
    file.push_back(MapCell::HAS_PICTURE_LAYER | MapCell::HAS_OCCLUSION | MapCell::HAS_OCCLUSION_LAYER);
    file.push_back(9);
    put16(file, 300);
    put16(file, -300);
    file.push_back(200);
    file.push_back(MapCell::JUMP_AREA);

    AOIMap map;
    std::string why;
    ASSERT_TRUE(MapFile::read(file.data(), file.size(), false, map, &why)) << why;
    EXPECT_EQ(map.cols, 3);
    EXPECT_EQ(map.rows, 1);
    EXPECT_EQ(map.headerWord2, 22);
    EXPECT_EQ(map.cells[0].pictureA, -3);
    EXPECT_EQ(map.cells[0].pictureB, 4);
    EXPECT_EQ(map.cells[1].pictureC, 9);
    EXPECT_EQ(map.cells[1].occlusionB, -300);
    EXPECT_EQ(map.cells[1].occlusionC, 200);
    EXPECT_EQ(map.cells[2].flags, MapCell::JUMP_AREA);
    EXPECT_EQ(MapFile::write(map), file);

    // Flags-only: one byte per cell after the header, values dropped.
    AOIMap flags;
    ASSERT_TRUE(MapFile::read(file.data(), file.size(), true, flags, &why));
    const Bytes written = MapFile::write(flags);
    // Read this way, the bytes after the header count as one cell each and no values are skipped:
    // byte 25, the low byte of -3, becomes the second cell's flags and is written back as such.
    ASSERT_EQ(written.size(), MapFile::kHeaderSize + 3);
    EXPECT_EQ(written[24], file[24]);
    EXPECT_EQ(written[25], file[25]);
}

TEST(WorldMapFile, HeadersThatMakeNoUsableGridAreRefusedAndShortCellsReadZero)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    // Cells and zones are bounded separately: 2^20 x 2^20 px at 1 px a tile is 2^40 cells, while
    // 800000 px at 32767 px a tile is only 25 x 25 cells but 1000 x 1000 zones. 182 x 181 zones
    // make 32942, 181 x 181 make 32761.
    const Case refused[] = {
        {"no tile width", header(100, 100, 0, 32)},
        {"negative tile height", header(100, 100, 48, -32)},
        {"negative width", header(-100, 100, 48, 32)},
        {"zero height", header(100, 0, 48, 32)},
        {"huge", header(0x7FFFFFFF, 0x7FFFFFFF, 1, 1)},
        {"too many cells", header(1 << 20, 1 << 20, 1, 1)},
        {"short header", Bytes(23, 1)},
        // Few cells, but a scene on them would need a zone (and an object
        // id) for every 800 x 800 px.
        {"too many zones", header(800000, 800000, 32767, 32767)},
        {"too many zones, widest", header(1 << 24, 1 << 24, 32767, 32767)},
        {"one zone column too many", header(182 * 800, 181 * 800, 32767, 32767)},
    };
    for (const Case& c : refused) {
        AOIMap map;
        std::string why;
        EXPECT_FALSE(MapFile::read(c.file.data(), c.file.size(), false, map, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(map.cells.size(), 0u) << c.what;
    }
    // Just within the zone bound (181 x 181), and the widest map _NewMap
    // can make (20,972 zones in one row).
    for (const Bytes& fits : {header(181 * 800, 181 * 800, 32767, 32767), header(349525 * 48, 32, 48, 32)}) {
        AOIMap map;
        std::string why;
        EXPECT_TRUE(MapFile::read(fits.data(), fits.size(), true, map, &why)) << why;
    }
    // The grid has 2 x 2 cells but only two bytes follow the header. Missing data does not refuse
    // the file: the cut value reads 0, not 5, and the flags before it stay.
    Bytes file = header(96, 64, 48, 32);
    file.push_back(MapCell::BLOCKED | MapCell::HAS_PICTURE);
    file.push_back(5);  // half of the first picture value
    AOIMap map;
    std::string why;
    ASSERT_TRUE(MapFile::read(file.data(), file.size(), false, map, &why));
    ASSERT_EQ(map.cells.size(), 4u);
    EXPECT_EQ(map.cells[0].flags, MapCell::BLOCKED | MapCell::HAS_PICTURE);
    EXPECT_EQ(map.cells[0].pictureA, 0);
    EXPECT_EQ(map.cells[3].flags, 0);
}

// A negative first or third value blocks a cell; 0 and 5 do not. The grid's head does not state
// its record size: 14-byte records make 80 bytes for two cells, 12-byte ones 100 for four.
TEST(WorldMapConverter, AGridBecomesAFlagsOnlyMapRowByRow)
{
    // 2 columns, 1 row of 14-byte cells: 24 + 2 bytes.
    Bytes out;
    std::string why;
    ASSERT_TRUE(MapConverter::convert(grid(2, 1, 14, {{-1, 0}, {5, 5}}), out, &why)) << why;
    Bytes expected = header(96, 32, 48, 32);
    std::fill(expected.begin() + 8, expected.begin() + 20, 0);
    expected.push_back(1);
    expected.push_back(0);
    EXPECT_EQ(out, expected);

    // Column by column in, row by row out; the third value blocks too.
    ASSERT_TRUE(MapConverter::convert(grid(2, 2, 12, {{0, -2}, {0, 0}, {0, 0}, {-9, 0}}), out, &why));
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(Bytes(out.begin() + 24, out.end()), (Bytes{1, 0, 0, 1}));
}

TEST(WorldMapConverter, GridsWithoutCellsOrShortOfThemWriteNothing)
{
    struct Case {
        const char* what;
        Bytes source;
    };
    Bytes truncated = grid(2, 2, 12, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    truncated.resize(truncated.size() - 1);
    const Case cases[] = {
        {"no columns", grid(0, 3, 12, {})},
        {"negative rows", grid(2, -1, 12, {})},
        {"short header", Bytes(51, 0)},
        {"short cells", truncated},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so an empty result shows that a failed conversion clears it.
        Bytes out{1, 2, 3};
        std::string why;
        EXPECT_FALSE(MapConverter::convert(c.source, out, &why)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}
