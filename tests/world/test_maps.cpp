#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "display/QXLayer.h"
#include "display/QXRenderStateStack.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXRenderer.h"
#include "tests/support/PeakLiveBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestModules.h"
#include "world/QXMap.h"
#include "world/QXMapExport.h"
#include "world/QXMapPictures.h"
#include "world/WorldModule.h"

namespace {

// Little-endian writer of map file fixtures.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& i32(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& u16(int v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u8(int v)
    {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    QXByteArray array() const
    {
        QXByteArray out;
        out.init(static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), out.data());
        return out;
    }
};

// A 3 x 2 map of 100 x 50 units in 40 x 25 cells with one record of each size.
Bytes sampleFile()
{
    Bytes b;
    b.i32(100).i32(50).i32(640).i32(480).u16(48).u16(32).u16(40).u16(25);
    b.u8(0x00);                                                 // 1 byte
    b.u8(0xF0).u16(3).u16(12).u8(0x84).u16(5).u16(6).u8(0x01);  // 11 bytes
    b.u8(0x31).u16(7).u16(8).u8(0x64);                          // 6 bytes: not walkable, weather 3
    b.u8(0x02);
    b.u8(0x40).u16(9).u16(10);
    b.u8(0x80).u8(0x22);
    return b;
}

class MapTest : public ::testing::Test {
protected:
    MapTest() { registerWorldModule(testModules()); }
};

TEST_F(MapTest, ReadsHeaderSizesAndRecords)
{
    QXMap map;
    QXByteArray bytes = sampleFile().array();
    ASSERT_TRUE(map.init(bytes, "maps/town_2.map"));
    EXPECT_EQ(map.getName(), "town");
    EXPECT_EQ(map.getResUrl(), "maps/town_2.map");
    EXPECT_EQ(bytes.getLength(), 0u);
    EXPECT_EQ(map.getMapWidth(), 100u);
    EXPECT_EQ(map.getBGHeight(), 480u);
    EXPECT_EQ(map.getTileCol(), 3u);  // ceil(100 / 48)
    EXPECT_EQ(map.getTileRow(), 2u);  // ceil(50 / 32)
    QXAStar* grid = map.getAStar();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getTileXNum(), 3);
    EXPECT_EQ(grid->getTileYNum(), 2);
    const QXAStarTile* full = grid->getCell(1, 0);
    EXPECT_EQ(full->picFile, 3);
    EXPECT_EQ(full->picID, 12);
    EXPECT_EQ(full->picAnim, 0x84);
    EXPECT_EQ(full->occID, 6);
    EXPECT_EQ(full->occAnim, 0x01);
    const QXAStarTile* six = grid->getCell(2, 0);
    EXPECT_EQ(six->picID, 8);
    EXPECT_EQ(six->picAnim, 0x64);
    EXPECT_EQ(six->occID, 0);
    EXPECT_FALSE(grid->isWalkable(90, 5));
    EXPECT_EQ(grid->getWeatherID(90, 5), 3);
    EXPECT_EQ(grid->getCell(2, 1)->occAnim, 0x22);
}

TEST_F(MapTest, WrittenFileIsByteIdentical)
{
    const Bytes file = sampleFile();
    QXMap map;
    QXByteArray in = file.array();
    ASSERT_TRUE(map.init(in, "a/b/desert.map"));
    EXPECT_EQ(map.getName(), "desert");
    QXByteArray out;
    ASSERT_TRUE(map.writeByteArray(out));
    ASSERT_EQ(out.getPosition(), file.data.size());
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.getPosition()), file.data);
}

TEST_F(MapTest, DamagedFilesAreRefused)
{
    const Bytes good = sampleFile();
    // Every cut of a good file is short somewhere.
    for (std::size_t n = 0; n < good.data.size(); ++n) {
        Bytes cut;
        cut.data.assign(good.data.begin(), good.data.begin() + static_cast<long>(n));
        QXByteArray bytes = cut.array();
        QXMap map;
        EXPECT_FALSE(map.init(bytes, "cut.map")) << n;
        EXPECT_EQ(map.getAStar(), nullptr) << n;
    }
    struct Case {
        int32_t width, height;
        int sizeX, sizeY;
    };
    // Sizes whose cell counts overflow, or pass what the data could hold.
    const Case cases[] = {{-1, -1, 1, 1}, {0x7fffffff, 0x7fffffff, 1, 1}, {65536 * 4, 4, 1, 1}, {4000, 4000, 1, 1}};
    for (const Case& c : cases) {
        Bytes b;
        b.i32(c.width).i32(c.height).i32(0).i32(0).u16(1).u16(1).u16(c.sizeX).u16(c.sizeY).u8(0).u8(0);
        QXByteArray bytes = b.array();
        QXMap map;
        EXPECT_FALSE(map.init(bytes, "big.map")) << c.width;
    }
    // Cell sizes of 0 make an empty grid, which is a valid map.
    Bytes empty;
    empty.i32(100).i32(100).i32(0).i32(0).u16(0).u16(0).u16(0).u16(0);
    QXByteArray bytes = empty.array();
    QXMap map;
    EXPECT_TRUE(map.init(bytes, "x/_a.map"));
    EXPECT_EQ(map.getName(), "");
    EXPECT_EQ(map.getAStar()->getTileXNum(), 0);
    EXPECT_EQ(map.getTileCol(), 0u);
    // With an empty grid nothing else bounds the sides: picture tiles of 1
    // under a side read as 4294967295 are more columns than the map holds.
    for (const int32_t side : {-1, static_cast<int32_t>(0x80000000u)}) {
        Bytes huge;
        huge.i32(side).i32(100).i32(0).i32(0).u16(1).u16(1).u16(0).u16(0);
        QXByteArray hugeBytes = huge.array();
        QXMap hugeMap;
        EXPECT_FALSE(hugeMap.init(hugeBytes, "huge.map")) << side;
        EXPECT_EQ(hugeMap.getAStar(), nullptr);
        EXPECT_EQ(hugeMap.getTileCol(), 0u);
    }
}

TEST_F(MapTest, WeatherBitsSelectThePictureFieldsAndAWarningTellsTheLoss)
{
    QXMap* map = QXMapExport::createMap(2, 1);
    ASSERT_NE(map, nullptr);
    QXAStar* grid = map->getAStar();
    grid->setPicFile(5, 5, 4);
    grid->setPicID(5, 5, 9);
    testing::internal::CaptureStdout();
    QXByteArray plain;
    ASSERT_TRUE(map->writeByteArray(plain));
    const std::string warning = testing::internal::GetCapturedStdout();
    EXPECT_NE(warning.find("1 cells hold pictures"), std::string::npos) << warning;
    EXPECT_EQ(plain.getPosition(), 24u + 2u);

    grid->setWeatherID(5, 5, 1);
    testing::internal::CaptureStdout();
    QXByteArray withPicture;
    ASSERT_TRUE(map->writeByteArray(withPicture));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(withPicture.getPosition(), 24u + 2u + 4u);
    withPicture.setLength(withPicture.getPosition());
    QXMap back;
    ASSERT_TRUE(back.init(withPicture, "m.map"));
    EXPECT_EQ(back.getAStar()->getPicID(5, 5), 9);
    EXPECT_EQ(back.getAStar()->getPicFile(5, 5), 4);
    EXPECT_EQ(back.getAStar()->getBlock(0, 0), 0);
    delete map;
}

TEST_F(MapTest, CreateMapAndEmptyGrids)
{
    QXMap* map = QXMapExport::createMap(10, 5);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapWidth(), 480u);
    EXPECT_EQ(map->getMapHeight(), 160u);
    // Tile width and height 0: no tile columns or rows, whatever the cells.
    EXPECT_EQ(map->getTileWidth(), 0u);
    EXPECT_EQ(map->getTileHeight(), 0u);
    EXPECT_EQ(map->getTileCol(), 0u);
    EXPECT_EQ(map->getTileRow(), 0u);
    EXPECT_EQ(map->getAStar()->getTileXNum(), 10);
    EXPECT_EQ(map->getAStar()->getTileYNum(), 5);
    EXPECT_EQ(map->getAStar()->getTileSizeX(), 48);
    // A grid is made once.
    EXPECT_FALSE(map->initWithEmpty(96, 64, 48, 32));
    delete map;
    EXPECT_EQ(QXMapExport::createMap(-1, 5), nullptr);
    EXPECT_EQ(QXMapExport::createMap(100000, 100000), nullptr);

    QXMap small;
    ASSERT_TRUE(small.initWithEmpty(100, 100, 48, 32));
    EXPECT_EQ(small.getAStar()->getTileXNum(), 3);
    EXPECT_EQ(small.getAStar()->getTileYNum(), 4);
    // The empty map's own tile sizes are its grid's, so that a saved empty
    // map reads back with the same tile columns and rows.
    EXPECT_EQ(small.getTileWidth(), 48u);
    EXPECT_EQ(small.getTileHeight(), 32u);
    EXPECT_EQ(small.getTileCol(), 3u);
    EXPECT_EQ(small.getTileRow(), 4u);
    QXByteArray bytes;
    ASSERT_TRUE(small.writeByteArray(bytes));
    bytes.setLength(bytes.getPosition());
    QXMap back;
    ASSERT_TRUE(back.init(bytes, "small.map"));
    EXPECT_EQ(back.getTileWidth(), 48u);
    EXPECT_EQ(back.getTileCol(), 3u);
    EXPECT_EQ(back.getTileRow(), 4u);
}

// The weather id under a world point: the cell's upper four bits, -1 outside
// the grid or without one.
TEST_F(MapTest, WeatherIdUnderAPoint)
{
    QXMap none;
    EXPECT_EQ(none.getWeatherID(10, 10), -1);
    QXMap map;
    ASSERT_TRUE(map.initWithEmpty(96, 64, 32, 32));
    map.getAStar()->setWeatherID(40, 10, 3);
    map.getAStar()->setTile(70, 40, 0xF1);
    const struct {
        float x, y;
        int id;
    } cases[] = {
        {10, 10, 0},  {40, 10, 3},   {63.9f, 31.9f, 3}, {70, 40, 15},
        {-10, 10, 0}, {-40, 10, -1}, {96, 10, -1},      {10, 64, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.getWeatherID(c.x, c.y), c.id) << c.x << ", " << c.y;
}

TEST_F(MapTest, MinimapSizes)
{
    int w = 0, h = 0;
    ASSERT_TRUE(QXMapExport::minimapSize(9600, 6400, w, h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
    ASSERT_TRUE(QXMapExport::minimapSize(3200, 3200, w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 400);
    EXPECT_FALSE(QXMapExport::minimapSize(3200, 0, w, h));
    EXPECT_FALSE(QXMapExport::minimapSize(0, 3200, w, h));
}

// Width, height and colour type of a PNG file.
bool pngHeader(const std::string& path, png_uint_32& w, png_uint_32& h, int& colorType)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        int depth = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// A PNG of one colour, grey (one byte a pixel) or RGB.
void writePng(const std::string& path, int size, bool grey, uint8_t r, uint8_t g, uint8_t b)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row;
        for (int x = 0; x < size; ++x) {
            if (grey) {
                row.push_back(r);
            } else {
                row.push_back(r);
                row.push_back(g);
                row.push_back(b);
            }
        }
        for (int y = 0; y < size; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The RGB bytes of a pixel of an RGB PNG.
std::vector<int> pngPixel(const std::string& path, int x, int y)
{
    std::vector<int> out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        std::vector<uint8_t> row(w * 3);
        for (png_uint_32 r = 0; r < h; ++r) {
            png_read_row(png, row.data(), nullptr);
            if (static_cast<int>(r) == y)
                out = {row[static_cast<std::size_t>(x) * 3], row[static_cast<std::size_t>(x) * 3 + 1],
                       row[static_cast<std::size_t>(x) * 3 + 2]};
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST_F(MapTest, MinimapDrawsTilePicturesOfEveryLayout)
{
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir.path() + "/t").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir.path() + "/t/1").c_str(), 0755), 0);
    writePng(dir.path() + "/t/1/1.png", 8, false, 255, 0, 0);
    writePng(dir.path() + "/t/1/2.png", 8, true, 128, 0, 0);  // grey
    QXMap* map = QXMapExport::createMap(2, 2);                // 96 x 64 units: a 96 x 64 minimap
    ASSERT_NE(map, nullptr);
    map->getAStar()->getCell(0, 0)->picFile = 1;
    map->getAStar()->getCell(0, 0)->picID = 1;
    QXMap::sTilePicPath = dir.path() + "/t/";
    const std::string mini = dir.path() + "/mini.png";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(QXMapExport::saveMap(nullptr, map, mini.c_str()));
    EXPECT_EQ(pngPixel(mini, 4, 4), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pngPixel(mini, 50, 40), (std::vector<int>{0, 0, 0}));
    // A grey picture is one byte a pixel: read as such, it shows grey.
    map->getAStar()->getCell(0, 0)->picID = 2;
    ASSERT_TRUE(QXMapExport::saveMap(nullptr, map, mini.c_str()));
    EXPECT_EQ(pngPixel(mini, 4, 4), (std::vector<int>{128, 128, 128}));
    // A file that cannot be written is reported.
    EXPECT_FALSE(QXMapExport::saveMap((dir.path() + "/no/such/folder/m.map").c_str(), map, nullptr));
    testing::internal::GetCapturedStdout();
    QXMap::sTilePicPath.clear();
    delete map;
}

// A picture of size x size RGBA pixels of random bytes (seeded), as a PNG.
std::vector<uint8_t> noisePng(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (uint8_t& b : rgba)
        b = static_cast<uint8_t>(random());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The minimap keeps of a picture only the pixels its draw reads at the map's
// scale: every pixel the draw can read (each target's sample and its eight
// neighbours, clamped) must be the picture's own, at scales that shrink and
// enlarge, for pictures wider and narrower than the minimap.
TEST(MapPictures, KeepThePixelsTheDrawReads)
{
    TempFolder dir;
    struct Case {
        int width, height;
        float sx, sy;
        int minimapWidth, minimapHeight;
        bool standing;
    };
    const Case cases[] = {
        {97, 61, 0.1f, 0.07f, 900, 600, false}, {40, 33, 1.0f, 1.0f, 600, 20, false},
        {40, 33, 1.0f, 1.0f, 600, 20, true},    {300, 20, 1.0f, 0.5f, 96, 64, false},
        {7, 5, 2.5f, 3.0f, 10, 4, true},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.file("p" + std::to_string(seed) + ".png");
        writeBytes(path, noisePng(c.width, c.height, seed++));
        Win32Platform::PngRows whole;
        ASSERT_TRUE(Win32Platform::loadPngRows(path.c_str(), whole));
        QXMapPictures pictures(c.sx, c.sy, c.minimapWidth, c.minimapHeight);
        bool additive = true;
        const QXMapPictures::Sampled* kept = pictures.get(path, c.standing, false, additive);
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(additive);
        ASSERT_EQ(kept->width, c.width);
        ASSERT_EQ(kept->height, c.height);
        const int dw = QXMapPictures::drawnSize(c.width, c.sx);
        const int dh = QXMapPictures::drawnSize(c.height, c.sy);
        int mismatches = 0;
        // A tile's corner is at or below the minimap's top; a standing
        // picture's may be above it, so any of its rows can show.
        const int rowsShown = c.standing ? dh : std::min(dh, c.minimapHeight);
        for (int y = 0; y < rowsShown; ++y) {
            for (int x = 0; x < std::min(dw, c.minimapWidth); ++x) {
                const int sx = static_cast<int>(static_cast<int64_t>(x) * c.width / dw);
                const int sy = static_cast<int>(static_cast<int64_t>(y) * c.height / dh);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int px = std::clamp(sx + dx, 0, c.width - 1);
                        const int py = std::clamp(sy + dy, 0, c.height - 1);
                        mismatches += std::memcmp(kept->pixel(px, py), whole.row(py) + px * 4, 4) != 0;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Far fewer pixels than the picture when it is drawn small.
        if (c.sx < 0.5f && c.sy < 0.5f) {
            EXPECT_LT(kept->heldBytes(), whole.pixels.size() / 4);
        }
        // The flag is the first naming cell's, and an unreadable file is
        // remembered as such.
        EXPECT_EQ(pictures.get(path, c.standing, true, additive), kept);
        EXPECT_FALSE(additive);
        EXPECT_EQ(pictures.get(dir.file("none.png"), c.standing, true, additive), nullptr);
        EXPECT_TRUE(additive);
    }
}

// A map naming six different tile pictures of 1,024 x 1,024 (a few
// kilobytes of PNG each) kept every one decoded, twice over, for the whole
// save (six of 8,192 x 8,192 took 1.9 GB): each is now decoded alone, and
// the save's peak of live bytes is that of a map naming one picture six
// times.
TEST_F(MapTest, MinimapReadsItsPicturesOneAtATime)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator";
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir.path() + "/t").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir.path() + "/t/1").c_str(), 0755), 0);
    constexpr int kSide = 1024;
    for (int id = 1; id <= 6; ++id)
        writePng(dir.path() + "/t/1/" + std::to_string(id) + ".png", kSide, false, 0, 0, static_cast<uint8_t>(id));
    QXMap::sTilePicPath = dir.path() + "/t/";
    const auto peakOfSave = [&](bool distinct) {
        QXMap* map = QXMapExport::createMap(6, 1);
        for (int col = 0; col < 6; ++col) {
            map->getAStar()->getCell(col, 0)->picFile = 1;
            map->getAStar()->getCell(col, 0)->picID = static_cast<uint16_t>(distinct ? col + 1 : 1);
        }
        const std::string mini = dir.path() + (distinct ? "/six.png" : "/one.png");
        testing::internal::CaptureStdout();
        PeakLiveBytes::reset();
        const bool saved = QXMapExport::saveMap(nullptr, map, mini.c_str());
        const std::size_t peak = PeakLiveBytes::get();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(saved);
        delete map;
        return peak;
    };
    const std::size_t one = peakOfSave(false);
    const std::size_t six = peakOfSave(true);
    std::printf("minimap of 6 pictures of %d^2: peak %.1f MB (one picture named 6 times: %.1f MB)\n", kSide,
                six / 1048576.0, one / 1048576.0);
    // One picture decoded is 4 MB of RGBA.
    EXPECT_GE(one, std::size_t(kSide) * kSide * 4);
    EXPECT_LT(six, one + one / 2);
    QXMap::sTilePicPath.clear();
}

// A minimap that cannot be written ends the save before the walk: no
// progress lines, one failure line, and false. The map file is still written.
TEST_F(MapTest, SaveMapStopsWhenTheMinimapCannotBeOpened)
{
    TempFolder dir;
    QXMap* map = QXMapExport::createMap(20, 20);
    ASSERT_NE(map, nullptr);
    // A folder where the picture should go: it cannot be opened as a file.
    const std::string blocked = dir.path() + "/taken.png";
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    const std::string mapPath = dir.path() + "/m.map";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(QXMapExport::saveMap(mapPath.c_str(), map, blocked.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IO_ERROR: cannot write " + blocked + ": Is a directory\n");
    std::ifstream in(mapPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << "the map file comes first";
    delete map;
}

TEST_F(MapTest, SaveMapWritesTheFileAndAMinimap)
{
    TempFolder dir;
    QXMap* map = QXMapExport::createMap(200, 200);  // 9600 x 6400 units
    ASSERT_NE(map, nullptr);
    const std::string mapPath = dir.path() + "/m.map";
    const std::string miniPath = dir.path() + "/mini/m.png";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(QXMapExport::saveMap(mapPath.c_str(), map, miniPath.c_str()));
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines.rfind("100%\n"), lines.size() - 5);
    EXPECT_EQ(lines.find("1%\n2%\n3%\n"), 0u);
    png_uint_32 w = 0, h = 0;
    int colorType = -1;
    ASSERT_TRUE(pngHeader(miniPath, w, h, colorType));
    EXPECT_EQ(w, 600u);
    EXPECT_EQ(h, 400u);
    EXPECT_EQ(colorType, PNG_COLOR_TYPE_RGB);
    std::ifstream in(mapPath, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data.size(), 24u + 200u * 200u);

    // A map of no height has no minimap, and nothing divides by zero.
    QXMap flat;
    ASSERT_TRUE(flat.initWithEmpty(480, 0, 48, 32));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(QXMapExport::saveMap(nullptr, &flat, (dir.path() + "/flat.png").c_str()));
    testing::internal::GetCapturedStdout();
    delete map;
}

// Counts its draws and the passes it was drawn in.
class PassCounter : public QXDisplayObject {
public:
    void render(QXRenderStateStack*) override { ++renders; }
    int renders = 0;
};

TEST(MapRoleContainer, TheEffectLayerDrawsInTheDepthAndGlowPassesOnlyAsTheRoleContainer)
{
    QXLayer* effects = QXLayer::effectLayer();
    PassCounter probe;
    effects->addChild(&probe);
    QXRenderStateStack stack;
    struct Case {
        const char* what;
        bool* pass;
        bool roleContainer;
        int renders;
    } cases[] = {
        {"depth pass, no role container", &QXRenderer::sDepthPass, false, 0},
        {"glow pass, no role container", &QXRenderer::sGlowPass, false, 0},
        {"depth pass as the role container", &QXRenderer::sDepthPass, true, 1},
        {"glow pass as the role container", &QXRenderer::sGlowPass, true, 1},
    };
    for (const Case& c : cases) {
        probe.renders = 0;
        if (c.roleContainer)
            QXMap::sRoleCont = effects;
        *c.pass = true;
        effects->render(&stack);
        *c.pass = false;
        QXMap::sRoleCont.reset();
        EXPECT_EQ(probe.renders, c.renders) << c.what;
    }
    probe.removeFromParent();
}

}  // namespace
