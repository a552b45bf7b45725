// A script loads a PNG with the asset queue's loadTexture and shows the
// texture its listener receives; the engine runs headless and writes a
// screenshot with its QX_SCREENSHOT switch, which the test reads back.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Pixels are stored row by row from the top, four bytes each in R, G, B, A order, with no padding
// between rows.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    // Drops alpha and packs the rest as 0xRRGGBB, so bytes FF 00 FF give 0xFF00FF. The point must
    // lie inside the picture.
    unsigned rgb(int x, int y) const
    {
        // At width 100, (40, 50) is pixel 5040, so its bytes start at 20160.
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

bool readPng(const std::string& path, Shot& shot)
{
    png_image image{};
    // libpng refuses the read unless the caller has set this.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr) != 0;
}

TEST(AssetTextureScreenTest, ScriptLoadedPngShowsItsPixels)
{
    const fs::path work = fs::path(QX_BINARY_DIR) / "asset_texture_screen";
    // A screenshot left by an earlier run must not satisfy this one.
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(QX_TEST_DATA_DIR) / "screens" / "scripts", work / "scripts", fs::copy_options::recursive);
    fs::copy_file(fs::path(QX_BINARY_DIR) / "fixtures" / "two.png", work / "two.png");
    const std::string command = "cd '" + work.string() +
                                "' && QX_FRAME_MS=20 QX_EXIT_AFTER_FRAMES=31 QX_SCREENSHOT=30:shot.png '" QX_ENGINE_PATH
                                "' > engine.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << (work / "engine.log").string();
    Shot shot;
    ASSERT_TRUE(readPng((work / "shot.png").string(), shot)) << "no screenshot in " << work.string();

    struct Probe {
        int x, y;
        unsigned colour;
        const char* what;
    };
    // The picture covers x 40 to 47 and y 50 to 53, each half four pixels wide. Probing opposite
    // corners of both halves and one pixel beyond each edge catches a shift or a wrong scale.
    const Probe probes[] = {
        {40, 50, 0xFF00FF, "left half, top left"},  {43, 53, 0xFF00FF, "left half, bottom right"},
        {44, 50, 0x00FFFF, "right half, top left"}, {47, 53, 0x00FFFF, "right half, bottom right"},
        {39, 50, 0x000000, "left of the picture"},  {48, 50, 0x000000, "right of the picture"},
        {40, 49, 0x000000, "above the picture"},    {40, 54, 0x000000, "below the picture"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shot.rgb(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
}

}  // namespace
