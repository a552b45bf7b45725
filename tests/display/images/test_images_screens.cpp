// The engine itself runs a script of the 2D drawing features headless and
// writes screenshots with its QX_SCREENSHOT switch; the test reads them back.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts the engine program twice, for a screenshot of frame 3 and one of frame 60, and compares
// chosen pixels with expected colours. The suite set-up makes both runs, each in its own folder,
// and keeps the decoded pictures in two static shots. Still features are checked on the late
// picture alone, while the animation and the tween need both to show a change over time. The pixel
// checks read through rgb(), which does no range check, so coordinates must lie inside the
// picture.
struct Shot {
    int width = 0;
    int height = 0;
    // Four bytes a pixel in R, G, B, A order, with no padding between rows. In an 800 wide picture
    // the pixel (10, 10) starts at byte (10 * 800 + 10) * 4 = 32040.
    std::vector<unsigned char> rgba;
    unsigned rgb(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

// Uses libpng's simplified API: the first call reads the header, the second decodes the pixels.
// False means that one of the two failed.
bool readPng(const std::string& path, Shot& shot)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format; libpng
    // converts other pixel layouts to this one.
    image.format = PNG_FORMAT_RGBA;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 tells libpng to pack the rows tightly, which is the layout rgb() indexes.
    return png_image_finish_read(&image, nullptr, shot.rgba.data(), 0, nullptr) != 0;
}

// Copies the scripts and the pictures into a fresh folder, runs the engine
// there until frame + 1 and reads the screenshot of frame.
class EngineScreens : public testing::Test {
protected:
    static Shot run(int frame, const std::string& name)
    {
        fs::path work = fs::path(QX_BINARY_DIR) / "screens" / name;
        // Clears the folder so that a shot.png left by an earlier run can't be taken for this
        // one's.
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(fs::path(QX_TEST_DATA_DIR) / "images" / "screens" / "scripts", work / "scripts",
                 fs::copy_options::recursive);
        for (const char* picture : {"green16x8.png", "white8.png", "strip.png", "f1.png", "f2.png"})
            fs::copy_file(fs::path(QX_BINARY_DIR) / "fixtures" / picture, work / picture);
        // A fixed 20 ms a frame puts the tween and the animation timer on
        // known frames however slowly a loaded machine draws them.
        std::string command =
            "cd '" + work.string() + "' && QX_FRAME_MS=20 QX_EXIT_AFTER_FRAMES=" + std::to_string(frame + 1) +
            " QX_SCREENSHOT=" + std::to_string(frame) + ":shot.png '" QX_ENGINE_PATH "' > engine.log 2>&1";
        // For frame 3 the command sets QX_EXIT_AFTER_FRAMES=4 and QX_SCREENSHOT=3:shot.png. The cd
        // puts the relative file name in the work folder, and a failed cd also gives a nonzero
        // status.
        int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << "see " << (work / "engine.log").string();
        Shot shot;
        // EXPECT rather than ASSERT, whose plain return doesn't compile in a function that returns
        // a Shot.
        EXPECT_TRUE(readPng((work / "shot.png").string(), shot)) << "no screenshot in " << work.string();
        return shot;
    }

    static void SetUpTestSuite()
    {
        // At 20 ms a frame the two shots lie about 60 ms and 1200 ms into the run.
        early = new Shot(run(3, "early"));
        late = new Shot(run(60, "late"));
    }
    static void TearDownTestSuite()
    {
        delete early;
        delete late;
    }

    // Static because SetUpTestSuite runs once, before any fixture object exists.
    static Shot* early;
    static Shot* late;
};

Shot* EngineScreens::early = nullptr;
Shot* EngineScreens::late = nullptr;

constexpr unsigned kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

struct Probe {
    int x, y;
    unsigned colour;
    const char* what;
};

// The size is asserted first, so with a wrong size the function returns before a probe can index
// outside the buffer.
void expectProbes(const Shot& shot, std::initializer_list<Probe> probes)
{
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    for (const Probe& p : probes)
        EXPECT_EQ(shot.rgb(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
}

// Many probes come in pairs on both sides of an edge. The PNG, for example, must cover x 10 to 25
// and y 10 to 17, so (25, 17) is green while (26, 10) and (10, 18) are black.
void checkFeatures(const Shot* late)
{
    expectProbes(*late, {
                            {10, 10, kGreen, "PNG top left"},
                            {25, 17, kGreen, "PNG bottom right"},
                            {9, 10, kBlack, "left of the PNG"},
                            {26, 10, kBlack, "right of the PNG"},
                            {10, 18, kBlack, "below the PNG"},
                            {96, 22, kWhite, "turned image corner"},
                            {103, 37, kWhite, "turned image far corner"},
                            {95, 30, kBlack, "left of the turned image"},
                            {104, 30, kBlack, "right of the turned image"},
                            {97, 21, kBlack, "above the turned image"},
                            {172, 12, 0xFF00FF, "tint red plus blue"},
                            {202, 12, kBlue, "sprite cell 2"},
                            {218, 12, kRed, "sprite cell 0 moved right"},
                            {210, 12, kBlack, "between the cells"},
                            {252, 12, kRed, "revealed half"},
                            {301, 11, kWhite, "inside the clip"},
                            {305, 11, kBlack, "outside the clip"},
                            {301, 15, kBlack, "below the clip"},
                            {352, 15, kRed, "render texture's drawn half"},
                            {362, 15, kBlue, "render texture's clear colour"},
                        });
    // Half of 255 is 127.5, so the tolerance of 1 allows for rounding either way.
    const unsigned half = late->rgb(152, 12);
    EXPECT_NEAR(static_cast<int>(half >> 16), 128, 1) << "half alpha over black";
    const unsigned grayed = late->rgb(262, 12);
    const unsigned grayShader = late->rgb(282, 12);
    // Gray means equal channels: blue is compared with green, then with red. The two bounds after
    // that rule out plain black and plain white.
    EXPECT_EQ(grayed & 0xFF, (grayed >> 8) & 0xFF) << "the unrevealed half is gray";
    EXPECT_EQ(grayed & 0xFF, grayed >> 16);
    EXPECT_GT(grayed & 0xFF, 0u);
    EXPECT_LT(grayed & 0xFF, 255u);
    EXPECT_EQ(grayShader, grayed) << "the gray shader gives the same gray";
}

void checkAnimation(const Shot* early, const Shot* late)
{
    EXPECT_EQ(early->rgb(402, 12), kRed) << "first frame";
    EXPECT_EQ(late->rgb(402, 12), kBlue) << "second frame";
}

// The left edge of the first white run of row 12 from x 440 on; -1 when none.
int whiteFrom(const Shot& shot)
{
    // Only exact white counts, so an edge pixel blended with the background is passed over.
    for (int x = 440; x < 600; ++x)
        if (shot.rgb(x, 12) == kWhite)
            return x;
    return -1;
}

void checkTween(const Shot* early, const Shot* late)
{
    // Frame times follow the clock, so the early place is only bounded.
    const int start = whiteFrom(*early);
    // The -1 for no white at all fails here too, so a picture without the image can't pass as an
    // early position.
    EXPECT_GE(start, 450) << "on its way";
    EXPECT_LT(start, 550) << "not there yet after three frames";
    EXPECT_EQ(whiteFrom(*late), 550) << "at its end";
}

// One engine run per screenshot, shared by the checks: each run costs a
// start-up of the whole engine.
TEST_F(EngineScreens, DrawingFeaturesAnimationAndTweenOnScreen)
{
    {
        // SCOPED_TRACE lasts until the end of its block, so the braces keep each label off the
        // failures of the other checks.
        SCOPED_TRACE("images from files with their settings");
        checkFeatures(late);
    }
    {
        SCOPED_TRACE("image animation flips its frame on its timer");
        checkAnimation(early, late);
    }
    {
        SCOPED_TRACE("a tween moves an image between two screenshots");
        checkTween(early, late);
    }
}

}  // namespace
