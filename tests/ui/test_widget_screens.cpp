// The engine draws one of each widget headless (with the Linux font) and
// writes a screenshot, which must match the golden image within a small
// tolerance; a few blocks are also checked by value, so that a golden image
// made from a wrong drawing would not pass either.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    // The pixel's colour as 0xRRGGBB.
    unsigned int colour(int x, int y) const
    {
        const unsigned char* p = at(x, y);
        return (static_cast<unsigned int>(p[0]) << 16) | (static_cast<unsigned int>(p[1]) << 8) | p[2];
    }
};

bool readPng(const fs::path& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

Picture shoot()
{
    const fs::path work = fs::path(QX_BINARY_DIR) / "widget_screens";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(QX_TEST_DATA_DIR) / "widget_screens" / "scripts", work / "scripts", fs::copy_options::recursive);
    // The engine leaves the display tree to the process's end; its leak
    // report is not this test's business.
    const std::string command = "cd '" + work.string() +
                                "' && ASAN_OPTIONS=detect_leaks=0 QX_FRAME_MS=20 QX_EXIT_AFTER_FRAMES=6 "
                                "QX_SCREENSHOT=5:shot.png '" QX_ENGINE_PATH "' > engine.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "see " << (work / "engine.log").string();
    Picture shot;
    EXPECT_TRUE(readPng(work / "shot.png", shot)) << "no screenshot in " << work.string();
    return shot;
}

// Channels within 8 of each other.
bool near(unsigned int a, unsigned int b)
{
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 8)
            return false;
    }
    return true;
}

TEST(WidgetScreens, EachWidgetMatchesItsGoldenImage)
{
    const Picture shot = shoot();
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);

    // Blocks whose colour follows from the widgets' state alone.
    struct Block {
        const char* what;
        int x;
        int y;
        unsigned int colour;
    };
    const Block blocks[] = {
        {"progress fill at 60 %", 130, 30, 0x1ACC1A},   {"progress rest", 150, 30, 0x333333},
        {"scroll thumb at 25 %", 270, 72, 0xE61A1A},    {"scroll above the thumb", 270, 65, 0x4D4D4D},
        {"scroll increase button", 270, 210, 0x999999}, {"list: chosen second row", 200, 100, 0x3333B3},
        {"list: third row", 200, 140, 0x1A1A4D},        {"tab: second page shown", 330, 90, 0x1A9999},
        {"tab: first page hidden", 330, 125, 0x262626}, {"tree sign", 25, 230, 0xFFFF00},
    };
    for (const Block& block : blocks)
        EXPECT_TRUE(near(shot.colour(block.x, block.y), block.colour))
            << block.what << ": " << std::hex << shot.colour(block.x, block.y);

    Picture golden;
    ASSERT_TRUE(readPng(fs::path(QX_TEST_DATA_DIR) / "widget_screens" / "golden.png", golden));
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.height, shot.height);
    int differing = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            differing += !near(shot.colour(x, y), golden.colour(x, y));
    // Glyph edges may round differently from one FreeType build to the next.
    EXPECT_LE(differing, shot.width * shot.height / 500) << differing << " pixels differ";
}

}  // namespace
