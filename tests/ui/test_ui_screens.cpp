// The engine draws a title of CJK and ASCII text and the statistics overlay
// headless and writes a screenshot; the glyphs must ink their cells and
// nothing around them, and the overlay must show "FPS:".
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/QXBitmapData.h"
#include "render/QXTextRasterizer.h"

namespace {

namespace fs = std::filesystem;

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    // The brightest channel of a pixel.
    int level(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return std::max({p[0], p[1], p[2]});
    }
    int inked(int x0, int y0, int x1, int y1, int threshold = 96) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += level(x, y) >= threshold;
        return count;
    }
};

Shot run()
{
    fs::path work = fs::path(QX_BINARY_DIR) / "screens";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(QX_TEST_DATA_DIR) / "screens" / "scripts", work / "scripts", fs::copy_options::recursive);
    std::string command = "cd '" + work.string() +
                          "' && QX_FRAME_MS=20 QX_EXIT_AFTER_FRAMES=6 QX_SCREENSHOT=5:shot.png '" QX_ENGINE_PATH
                          "' > engine.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "see " << (work / "engine.log").string();
    Shot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, (work / "shot.png").string().c_str())) {
        ADD_FAILURE() << "no screenshot in " << work.string();
        return shot;
    }
    image.format = PNG_FORMAT_RGBA;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr), 0);
    return shot;
}

TEST(UIScreens, TitleGlyphsAndStatusOverlay)
{
    const Shot shot = run();
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);

    // The raster sits at (40, 40); its text starts 2 right and 3 down, in
    // cells of 24 (GBK) and 12 (ASCII) pixels, one line of 26.
    const int left = 42;
    const int top = 43;
    struct Cell {
        int x0;
        int x1;
        bool ink;
    };
    const Cell cells[] = {{0, 24, true}, {24, 48, true}, {48, 60, false}, {60, 72, true}, {72, 84, true}};
    for (const Cell& cell : cells) {
        int ink = shot.inked(left + cell.x0, top, left + cell.x1, top + 26);
        if (cell.ink)
            EXPECT_GT(ink, 12) << "cell at " << cell.x0;
        else
            EXPECT_EQ(ink, 0) << "cell at " << cell.x0;
    }
    // Nothing around the text.
    EXPECT_EQ(shot.inked(20, 20, 140, top - 1), 0);
    EXPECT_EQ(shot.inked(20, top + 27, 140, 90), 0);
    EXPECT_EQ(shot.inked(20, 20, left - 1, 90), 0);
    EXPECT_EQ(shot.inked(left + 85, 20, 200, 90), 0);

    // The overlay's first line begins with "FPS:" as the rasteriser draws it
    // (white on black, so its halo does not show).
    QXTextRasterizer raster;
    QXTextFormat format;
    format.size = 12;
    QXBitmapData fps;
    raster.rasterizeText("FPS:", format, &fps);
    int mismatches = 0;
    int inkedPixels = 0;
    for (int y = 0; y < fps.getHeight(); ++y)
        for (int x = 0; x < fps.getWidth(); ++x) {
            const uint32_t pixel = fps.getPixel(x, y);
            const bool drawn = (pixel >> 24) >= 160 && (pixel & 0xFFFFFF) != 0;
            const bool blank = (pixel >> 24) < 48 || (pixel & 0xFFFFFF) == 0;
            const int level = shot.level(400 + x, 300 + y);
            inkedPixels += drawn;
            if ((drawn && level < 96) || (blank && level >= 96))
                ++mismatches;
        }
    EXPECT_GT(inkedPixels, 30);
    EXPECT_LE(mismatches, 2);
}

}  // namespace
