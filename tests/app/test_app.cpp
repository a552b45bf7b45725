/*
 * The tests here drive the application object from outside and judge it by what it leaves behind:
 * its frame counter, the files it writes, the time a run takes and the pixels of a captured frame.
 * A loop test sets its switches, calls init, which makes the window, and then run, which returns
 * once the frame counter reaches the limit. The counter goes on over several runs, so a second run
 * needs a higher limit or a counter set back to zero. The program cache, the scheduler and the C
 * random generator belong to the whole process, so tests that depend on them put them into a known
 * state first.
 */
#include <gtest/gtest.h>

#include "tests/support/SdlEvents.h"

#include <SDL.h>
#include <png.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/GLDriverPreload.h"
#include "app/TestSwitches.h"
#include "core/QXConfigFile.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXScheduler.h"
#include "dinput/DIKeys.h"
#include "display/QXSprite.h"
#include "render/QXContext.h"
#include "render/QXProgramCache.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "win32/WinNls.h"
#include "win32/Windows.h"
#include "world/QXProgramWarmService.h"

TEST(AppArguments, QuotesAreRemovedAndEmptyArgumentsDropped)
{
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> expected;
    };
    // The program's own name is skipped. Quote characters are taken out wherever they stand, and
    // only then is an argument that has become empty dropped: x"y"z turns into xyz, while three
    // quotes alone vanish. A question mark passes untouched, since a start file's query follows
    // it.
    const Case cases[] = {
        {{"qxengine"}, {}},
        {{"qxengine", "\"\"", "game.lua"}, {"game.lua"}},
        {{"qxengine", "\"a b\"", "x\"y\"z", ""}, {"a b", "xyz"}},
        {{"qxengine", "\"", "\"\"\"", "p?q"}, {"p?q"}},
    };
    for (const Case& c : cases) {
        // cleanArguments takes the array as main receives it, hence the cast. The strings are
        // literals that must not be written to, so the unquoted text has to be built elsewhere.
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(App::cleanArguments(static_cast<int>(argv.size()), argv.data()), c.expected);
    }
}

TEST(AppSwitches, ParseFrameCountsAndScreenshots)
{
    struct Case {
        const char* exitAfter;
        const char* screenshot;
        int frames;
        int shotFrame;
        const char* shotPath;
    };
    // A value that is not wholly a positive number switches its feature off: "12abc" gives 0, not
    // 12. A screenshot needs both halves, so "3:" without a path and "4" without a colon leave
    // frame and path unset together. The split is at the first colon, which keeps the one after a
    // drive letter in the path.
    const Case cases[] = {
        {nullptr, nullptr, 0, 0, ""},
        {"5", "3:out/frame.png", 5, 3, "out/frame.png"},
        {"0", "x:y.png", 0, 0, ""},
        {"-2", "3:", 0, 0, ""},
        {"12abc", "4", 0, 0, ""},
        {"", "", 0, 0, ""},
        {"7", "2:C:\\shots\\a.png", 7, 2, "C:\\shots\\a.png"},
    };
    for (const Case& c : cases) {
        TestSwitches s = TestSwitches::parse(c.exitAfter, c.screenshot);
        EXPECT_EQ(s.exitAfterFrames, c.frames) << (c.exitAfter ? c.exitAfter : "null");
        EXPECT_EQ(s.screenshotFrame, c.shotFrame) << (c.screenshot ? c.screenshot : "null");
        EXPECT_EQ(s.screenshotPath, c.shotPath);
    }
}

TEST(AppSwitches, FixedFrameTimeMovesTheEngineClockExactly)
{
    // The third switch is the fixed frame time in milliseconds. A negative or unreadable one gives
    // 0.
    EXPECT_EQ(TestSwitches::parse(nullptr, nullptr, "20").frameMs, 20);
    EXPECT_EQ(TestSwitches::parse(nullptr, nullptr, "-5").frameMs, 0);
    EXPECT_EQ(TestSwitches::parse(nullptr, nullptr, "x").frameMs, 0);

    App app;
    app.switches = TestSwitches::parse("5", nullptr, "25");
    app.init();
    app.run();
    // The first frame starts the clock; each later one adds exactly 25 ms,
    // however long the frames really took.
    ASSERT_NE(QXScheduler::instance(), nullptr);
    // Five frames make four steps of 25 ms after the starting one, so the clock stands at 100.
    EXPECT_FLOAT_EQ(QXScheduler::instance()->runningTime, 100.0f);
}

TEST(AppStart, SeedsTheGeneratorScriptsDrawFrom)
{
    // What an unseeded C generator would give first.
    std::srand(1);
    const int unseeded = std::rand();
    // The C standard makes seed 1 the same as no seeding at all. The generator is put back there
    // after the draw above, so that if init did not seed it, the next draw would give that same
    // number again.
    std::srand(1);
    App app;
    app.switches.exitAfterFrames = 1;
    app.init();
    EXPECT_NE(std::rand(), unseeded) << "math.random would repeat the same numbers every run";
}

TEST(AppServer, ConvertsWithTheEnginesAnsiCodePage)
{
    // Two code pages have names of their own; 1252 shows the form of the others, "CP" and the
    // number.
    EXPECT_EQ(App::codePageName(936), "GBK");
    EXPECT_EQ(App::codePageName(CP_UTF8), "UTF-8");
    EXPECT_EQ(App::codePageName(1252), "CP1252");
    App app;
    // Compared with whatever code page the shim reports, so the test holds when that setting
    // changes.
    EXPECT_EQ(app.serverOptions().ansiCodePage, App::codePageName(GetACP()));
    EXPECT_FALSE(app.serverOptions().ansiCodePage.empty()) << "an empty code page converts nothing";
}

TEST(AppRestart, ANewProcessThatCannotStartLeavesTheGameRunning)
{
    App app;
    app.switches.exitAfterFrames = 2;
    app.init();
    // The failure is told by the return value alone. endedByServer has to stay unset, and the run
    // below must still reach both of its frames.
    EXPECT_FALSE(app.relaunch("/nonexistent/qxengine"));
    EXPECT_FALSE(app.endedByServer);
    app.run();
    EXPECT_EQ(app.frames, 2);
}

// Before the start file was handled the server has never run: F5 leaves the
// game as it is (no new process, the loop goes on), while F11 still works.
TEST(AppRestart, F5BeforeTheServerEverStartedDoesNothing)
{
    App app;
    // Names no start file, so the server never starts. Should a new process
    // start all the same, it is this test binary, which only lists its tests.
    app.args = {"--gtest_list_tests"};
    app.switches.exitAfterFrames = 3;
    // The failed load is reported on standard output, so the capture has to cover the frames that
    // handle it as well as init.
    testing::internal::CaptureStdout();
    app.init();
    app.run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("IO_ERROR: --gtest_list_tests\n"), std::string::npos) << out;
    EXPECT_EQ(app.server.state(), WorkerThread::CREATED);
    // The order matters: F11 comes second to show that F5 neither ended the game nor stopped later
    // keys from being handled.
    for (int key : {DIK_F5, DIK_F11}) {
        QXKeyboardEvent press;
        press.init(&app.touchProcessor, QXKeyboardEvent::KEY_DOWN);
        press.keyCode = key;
        app.touchProcessor.dispatch(&press);
    }
    EXPECT_FALSE(app.endedByServer);
    EXPECT_TRUE(app.stage.fullScreen) << "the key after F5 was still handled";
    // The counter already stands at 3, so a limit of 6 asks for three more frames.
    app.switches.exitAfterFrames = 6;
    app.run();
    EXPECT_EQ(app.frames, 6) << "the loop went on";
}

TEST(AppConfig, MissingFileIsCreatedWithTheDefaultSection)
{
    TempFolder temp;
    std::string path = temp.file("missing-config.ini");
    // readConfig hands over an object the caller has to delete.
    std::unique_ptr<QXConfigFile> config(App::readConfig(path.c_str()));
    EXPECT_TRUE(config->hasItem("default"));
    EXPECT_EQ(readFile(path), "[default]\r\n\r\n");
}

TEST(AppConfig, FileWithoutDefaultGetsItAppendedAndOneWithItIsLeftAlone)
{
    TempFolder temp;
    std::string other = temp.file("other-config.ini");
    writeFile(other, "[net]\nip = 127.0.0.1\n");
    std::unique_ptr<QXConfigFile> config(App::readConfig(other.c_str()));
    EXPECT_STREQ(config->getItemVal("net", "ip"), "127.0.0.1");
    // Adding the section rewrites the whole file from what was parsed: the blanks around "=" are
    // gone, line ends become CR LF, and each section is followed by an empty line.
    EXPECT_EQ(readFile(other), "[net]\r\nip=127.0.0.1\r\n\r\n[default]\r\n\r\n");

    std::string kept = temp.file("kept-config.ini");
    // The blanks, the bare line feeds and the comment would not all survive such a rewrite, so
    // comparing the text exactly shows that a file with the section is not written at all.
    const std::string original = "[default]\npath = game/start.lua\n# as written by hand\n";
    writeFile(kept, original);
    config.reset(App::readConfig(kept.c_str()));
    EXPECT_STREQ(config->getItemVal("default", "path"), "game/start.lua");
    EXPECT_EQ(readFile(kept), original);
}

TEST(AppLoop, RunsTheRequestedNumberOfFrames)
{
    App app;
    app.switches.exitAfterFrames = 4;
    app.init();
    EXPECT_TRUE(IsWindow(app.stage.getWindow()));
    app.run();
    EXPECT_EQ(app.frames, 4);
    EXPECT_FALSE(app.stage.isClosed());
    // Only the nine characters of the section's header are compared; whatever follows them in the
    // working folder's file does not matter.
    EXPECT_EQ(readFile("config.ini").substr(0, 9), "[default]");
}

TEST(AppLoop, ProgramsOfTheLastRunAreCompiledBeforeTheFirstFrameAndListedAgain)
{
    TempFolder temp;
    const std::string list = temp.file("programs.list");
    writeFile(list, "120\n601\n");
    // Earlier tests may have compiled these programs in the shared cache. Without this the checks
    // below could pass although the list was never read.
    QXProgramCache::instance()->dispose();
    App app;
    app.programListPath = list;
    app.switches.exitAfterFrames = 1;
    app.init();
    // No frame has been run yet, so the programs found compiled below were compiled by init and
    // not by drawing.
    EXPECT_EQ(app.frames, 0);
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(120));
    EXPECT_TRUE(QXProgramCache::instance()->isCompiled(601));
    app.run();
    const std::string written = readFile(list);
    EXPECT_NE(written.find("120\n"), std::string::npos) << written;
    EXPECT_NE(written.find("601\n"), std::string::npos) << written;
}

// A game that draws with no program (here the empty stage) never makes the
// program cache, which builds the whole library's sources; the list written
// at the end is empty, as it was when the cache was made at start.
TEST(AppLoop, AnEmptyGameLeavesTheProgramCacheUnmadeAndListsNothing)
{
    // The cache lives as long as the process, so once a test has made it, nothing can show it
    // unmade. This test measures something only when it comes before those that use the cache.
    if (QXProgramCache::made())
        GTEST_SKIP() << "an earlier test of this process made the cache";
    TempFolder temp;
    const std::string list = temp.file("programs.list");
    App app;
    app.programListPath = list;
    app.switches.exitAfterFrames = 2;
    app.init();
    app.run();
    EXPECT_EQ(app.frames, 2);
    EXPECT_FALSE(QXProgramCache::made());
    // The folder starts out empty, so the file's being there proves that a list with no entries is
    // still written.
    ASSERT_TRUE(fileExists(list));
    EXPECT_EQ(readFile(list), "");
}

TEST(AppStart, TheGLDriverIsPreloadedOnlyWhereTheGLLibraryWouldLoadThatFile)
{
    struct Case {
        const char* installed;
        const char* driversFolder;
        const char* vendor;
        const char* expected;
    };
    const char* driver = "/usr/lib/dri/swrast_dri.so";
    // The answer is either the installed driver's path, unchanged, or an empty string for no
    // preload. An empty folder or vendor counts as not set, and "mesa" is the one vendor name here
    // that keeps the preload. A missing driver may be given as null or as an empty string.
    const Case cases[] = {
        {driver, nullptr, nullptr, driver},
        {driver, "", "", driver},
        {driver, nullptr, "mesa", driver},
        {driver, "/opt/mesa/dri", nullptr, ""},  // the GL library looks there instead
        {driver, nullptr, "nvidia", ""},         // another vendor's GL
        {nullptr, nullptr, nullptr, ""},         // no driver installed
        {"", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GLDriverPreload::pathFor(c.installed, c.driversFolder, c.vendor), c.expected)
            << (c.driversFolder ? c.driversFolder : "-") << " " << (c.vendor ? c.vendor : "-");
    }
}

TEST(AppStart, ThePreloadLoadsTheDriverOnItsHelperAndAMissingFileIsNoFailure)
{
    // finish tells whether a driver was loaded. It is false when start was never called, when the
    // file could not be loaded, and when the result has been taken already.
    GLDriverPreload idle;
    EXPECT_FALSE(idle.finish()) << "nothing was started";
    GLDriverPreload missing;
    missing.start("/nonexistent/qx_dri.so");
    EXPECT_FALSE(missing.finish());
    const std::string path = GLDriverPreload::driverPath();
    // What follows needs a real driver file. The checks above have run by now and count even where
    // the rest is skipped.
    if (path.empty())
        GTEST_SKIP() << "no Mesa driver installed";
    GLDriverPreload preload;
    preload.start(path);
    EXPECT_TRUE(preload.finish());
    EXPECT_FALSE(preload.finish()) << "finished once already";
    // The start path with the preload: the window and device are made and
    // a frame drawn.
    App app;
    app.switches.exitAfterFrames = 1;
    app.init();
    app.run();
    EXPECT_EQ(app.frames, 1);
}

TEST(AppLoop, ALoadedScenesProgramsAreWarmedWithinEachFramesBudgetUntilNoneRemain)
{
    TempFolder temp;
    // Empties the shared cache, so that a program found compiled later was compiled by this app's
    // frames.
    QXProgramCache::instance()->dispose();
    App app;
    app.programListPath = temp.file("programs.list");
    // A budget no compile fits in: exactly one program a frame.
    app.programWarmBudgetMs = 1e-9;
    app.switches.exitAfterFrames = 2;
    app.init();
    const auto* service = app.modules.find<QXProgramWarmService>();
    ASSERT_NE(service, nullptr) << "the app offers its warm-up to the scenes";
    // A scene whose parts arrive over two frames, complete at the third poll.
    int polls = 0;
    // The source is asked for ids once a frame until it returns true. It adds two ids at each of
    // its first two polls and only says at the third that no more will come, as a scene does whose
    // parts are still loading.
    service->want([&polls](std::vector<int>& ids) {
        ++polls;
        if (polls == 1)
            ids = {212, 700};
        else if (polls == 2)
            ids = {703, 1400};
        return polls >= 3;
    });
    const std::vector<int> all = {212, 700, 703, 1400};
    // Lists the compiled ones in the order of all, not in the order they were compiled, so that
    // one comparison shows both which and how many.
    auto compiled = [&] {
        std::vector<int> done;
        for (int id : all) {
            if (QXProgramCache::instance()->isCompiled(id))
                done.push_back(id);
        }
        return done;
    };
    EXPECT_TRUE(compiled().empty()) << "nothing is compiled before a frame";
    app.run();
    EXPECT_EQ(polls, 2) << "polled once a frame";
    // The poll comes before the compile within a frame: frame 1 learns of 212 and 700 and compiles
    // 212, frame 2 learns of 703 and 1400 and compiles 700. Two are then left waiting.
    EXPECT_EQ(compiled(), (std::vector<int>{212, 700})) << "one a frame, in the order named";
    EXPECT_EQ(app.programWarmup.pending(), 2u);
    // Four more frames: the third and fourth compile 703 and 1400, the last two find nothing to
    // do.
    app.switches.exitAfterFrames = 6;
    app.run();
    EXPECT_EQ(compiled(), all);
    EXPECT_EQ(app.programWarmup.pending(), 0u);
    EXPECT_EQ(polls, 3) << "a source that is done is not polled again";
}

TEST(AppLoop, ClosingTheWindowEndsTheLoopAfterThatFrame)
{
    App app;
    // A limit far above the expected single frame, so that the loop still ends if the close goes
    // unnoticed.
    app.switches.exitAfterFrames = 1000;
    app.init();
    // Queued before run, so the first frame finds it. That frame is finished and counted before
    // the loop stops.
    pushWindowEvent(app.stage.getWindow(), SDL_WINDOWEVENT_CLOSE);
    app.run();
    EXPECT_EQ(app.frames, 1);
    EXPECT_TRUE(app.stage.isClosed());
}

TEST(AppLoop, HiddenInactiveOrEmptyWindowSleepsUnlessTheFrameSleepIsNegative)
{
    struct Case {
        const char* what;
        void (*idle)(App&);
    };
    const Case cases[] = {
        {"hidden", [](App& app) { app.stage.setVisible(false); }},
        {"inactive", [](App& app) { app.stage.active = false; }},
        {"no width", [](App& app) { app.stage.width = 0.0f; }},
        {"no height", [](App& app) { app.stage.height = 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App app;
        app.switches.exitAfterFrames = 5;
        app.init();
        // Changed after init, which makes the window and its stage, so that each case differs from
        // a working window in one respect only.
        c.idle(app);
        auto start = std::chrono::steady_clock::now();
        app.run();
        // Five frames of at least 30 ms each on average, so 150 ms in all. Only a lower bound is
        // checked, because a slow machine may take longer.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5 * 30));

        // The first run left the counter at its limit of 5; from zero the second run draws five
        // frames again, and its time can be held against the same 150 ms.
        app.frames = 0;
        app.stage.setFrameSleep(-1);
        start = std::chrono::steady_clock::now();
        app.run();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5 * 30));
    }
}

// A script's frame sleep is taken up to a second a frame: a huge one (the
// script's number saturated) leaves a loop that still ends and a window that
// can still be closed.
TEST(AppLoop, AFrameSleepsAtMostASecond)
{
    App app;
    app.switches.exitAfterFrames = 2;
    app.init();
    app.stage.setFrameSleep(INT_MAX);
    const auto start = std::chrono::steady_clock::now();
    app.run();
    const auto took = std::chrono::steady_clock::now() - start;
    // Two frames of a full second each. The 3 seconds allowed on top are for drawing on a slow
    // machine; without the cap a single sleep of INT_MAX milliseconds would last more than 24
    // days.
    EXPECT_GE(took, std::chrono::milliseconds(2 * 1000));
    EXPECT_LT(took, std::chrono::milliseconds(2 * 1000 + 3000));
}

namespace {

// Clears the top quarter of the frame blue through the scissor, so a capture
// shows which way up it was written.
struct TopBandPainter : QXSprite {
    void render(QXRenderStateStack* stack) override
    {
        // 150 of the window's 600 rows, counted from the top.
        QXRectangle band(0, 0, 800, 150);
        QXContext::instance->setScissor(&band);
        QXContext::instance->clear(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0, 0xFFFF);
        // The scissor belongs to the shared context and would otherwise go on limiting what is
        // drawn after this sprite.
        QXContext::instance->setScissor(nullptr);
    }
};

// Decodes a PNG into rows of four bytes a pixel, top row first. An empty result means the file
// could not be opened or decoded; callers test for that before they index into it.
std::vector<unsigned char> readPngRgba(const std::string& path, png_uint_32& width, png_uint_32& height)
{
    std::vector<unsigned char> pixels;
    png_image image = {};
    // libpng refuses an image structure whose version is not filled in before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which the index arithmetic of the callers
    // relies on. A failed decode may leave part of the picture behind, so the buffer is emptied.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    width = image.width;
    height = image.height;
    return pixels;
}

}  // namespace

TEST(AppScreenshot, WritesTheRequestedFrameTopRowFirst)
{
    TempFolder temp;
    std::string path = temp.file("frame.png");
    // Declared outside the block so that it outlives the app whose stage points to it.
    TopBandPainter painter;
    {
        App app;
        // Captures frame 2 of 3, which shows that the loop goes on after the picture is taken.
        app.switches = TestSwitches::parse("3", ("2:" + path).c_str());
        app.init();
        app.stage.setColor(1.0f, 0.0f, 0.0f, 1.0f);
        app.stage.addChild(&painter);
        app.run();
        // The painter is not the stage's to keep: it is taken out before the app is destroyed.
        app.stage.removeChild(&painter);
        EXPECT_EQ(app.frames, 3);
    }
    png_uint_32 width = 0, height = 0;
    std::vector<unsigned char> rgba = readPngRgba(path, width, height);
    ASSERT_FALSE(rgba.empty());
    ASSERT_EQ(width, 800u);
    ASSERT_EQ(height, 600u);
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Rows 149 and 150 lie on either side of the band's lower edge. In a picture written bottom
    // row first, row 0 would be red and row 599 blue.
    EXPECT_EQ(pixel(10, 0), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(799, 149), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(10, 150), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(400, 599), (std::vector<int>{255, 0, 0, 255}));
}

namespace {

// Clears the whole target green; only the scissor limits it.
struct GreenFill : QXSprite {
    // Sets no scissor of its own, so any limit found in the picture must come from the sprite
    // above it in the tree.
    void render(QXRenderStateStack* stack) override
    {
        QXContext::instance->clear(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, 0xFFFF);
    }
};

}  // namespace

TEST(AppScreenshot, ClippedSpriteScissorsWhatItsChildrenDraw)
{
    TempFolder temp;
    std::string path = temp.file("clipped.png");
    QXSprite holder;
    QXSprite clipped;
    GreenFill fill;
    holder.setPositionX(100.0f);
    holder.setPositionY(50.0f);
    // Position and size in the sprite's own coordinates; the parent's offset has to be added
    // before it becomes a scissor on the screen.
    clipped.setClipRect(20, 10, 60, 40);
    holder.addChild(&clipped);
    clipped.addChild(&fill);
    {
        App app;
        app.switches = TestSwitches::parse("1", ("1:" + path).c_str());
        app.init();
        app.stage.setColor(1.0f, 0.0f, 0.0f, 1.0f);
        app.stage.addChild(&holder);
        app.run();
        app.stage.removeChild(&holder);
    }
    png_uint_32 width = 0, height = 0;
    std::vector<unsigned char> rgba = readPngRgba(path, width, height);
    // The exact size is required, since the lookups below index the buffer without a check of
    // their own.
    ASSERT_EQ(rgba.size(), 800u * 600u * 4u);
    auto green = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4 + 1]; };
    // The clip (20, 10, 60, 40) moved by the holder's (100, 50): x 120..179, y 60..99.
    EXPECT_EQ(green(120, 60), 255);
    EXPECT_EQ(green(179, 99), 255);
    // Each of these four points lies one pixel beyond a different edge, so a clip that is off by
    // one on any side is caught. Red has no green in it, hence 0.
    EXPECT_EQ(green(119, 60), 0);
    EXPECT_EQ(green(180, 60), 0);
    EXPECT_EQ(green(120, 59), 0);
    EXPECT_EQ(green(120, 100), 0);
    EXPECT_EQ(green(5, 5), 0);
}
