#include <gtest/gtest.h>

#include "tests/support/SdlEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXRectangle.h"
#include "platform/sound/Win32SoundManager.h"
#include "platform/win32/Win32Platform.h"
#include "platform/window/Win32Stage.h"
#include "win32/Windows.h"

namespace {

std::vector<std::string>* gJournal = nullptr;

void record(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    auto* stage = static_cast<Win32Stage*>(event->target);
    char line[96];
    switch (event->type) {
    case QXEvent::RESIZE:
        std::snprintf(line, sizeof line, "RESIZE %gx%g", stage->width, stage->height);
        break;
    case QXEvent::MOVE:
        std::snprintf(line, sizeof line, "MOVE %g,%g", stage->x, stage->y);
        break;
    case QXEvent::FULLSCREEN:
        std::snprintf(line, sizeof line, "FULLSCREEN %d", stage->isFullScreen() ? 1 : 0);
        break;
    case QXEvent::VISIBLE:
        std::snprintf(line, sizeof line, "VISIBLE %d", stage->visible ? 1 : 0);
        break;
    case QXEvent::ACTIVATE:
        std::snprintf(line, sizeof line, "ACTIVATE");
        break;
    case QXEvent::DEACTIVATE:
        std::snprintf(line, sizeof line, "DEACTIVATE");
        break;
    case QXEvent::CHAR:
        std::snprintf(line, sizeof line, "CHAR %s", static_cast<const char*>(event->data));
        break;
    default:
        std::snprintf(line, sizeof line, "event %d", event->type);
    }
    if (gJournal)
        gJournal->push_back(line);
}

std::string centred(int outerWidth, int outerHeight)
{
    char line[64];
    std::snprintf(line, sizeof line, "MOVE %d,%d", (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2,
                  (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2);
    return line;
}

class StageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gJournal = &journal;
        stage.createWindow();
        for (int type : {QXEvent::RESIZE, QXEvent::MOVE, QXEvent::FULLSCREEN, QXEvent::VISIBLE, QXEvent::ACTIVATE,
                         QXEvent::DEACTIVATE, QXEvent::CHAR})
            stage.addEventListener(type, QXFunction::fromFunction(&record));
        stage.pumpMessages();
        journal.clear();
    }
    void TearDown() override { gJournal = nullptr; }

    std::vector<std::string> journal;
    Win32Stage stage;
};

}  // namespace

TEST_F(StageWindowTest, WindowIsAnEightHundredBySixHundredClientAreaCentred)
{
    HWND hwnd = stage.getWindow();
    ASSERT_TRUE(IsWindow(hwnd));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    int w = 0, h = 0;
    SDL_GetWindowSize(Win32Shim_GetSDLWindow(hwnd), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(stage.x, float((GetSystemMetrics(SM_CXSCREEN) - 800) / 2));
    EXPECT_EQ(stage.y, float((GetSystemMetrics(SM_CYSCREEN) - 600) / 2));
    char title[16];
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "QX");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(journal.empty());
    stage.createWindow();
    EXPECT_EQ(stage.getWindow(), hwnd) << "a second call keeps the window";
}

TEST_F(StageWindowTest, SetSizeRaisesResizeThenMoveAndNothingLater)
{
    stage.setSize(640, 480);
    EXPECT_EQ(journal, (std::vector<std::string>{"RESIZE 640x480", centred(640, 480)}));
    journal.clear();
    stage.pumpMessages();
    EXPECT_TRUE(journal.empty());
    RECT client;
    GetClientRect(stage.getWindow(), &client);
    EXPECT_EQ(client.right, 640);
    stage.setSize(640, 480);
    EXPECT_TRUE(journal.empty());
    stage.setSize(-1, -1);
    for (const std::string& line : journal)
        EXPECT_NE(line.rfind("RESIZE 640", 0), 0u) << "maximising raises no RESIZE of its own";
}

TEST_F(StageWindowTest, FullScreenMovesAndResizesInsideTheCallThenRaisesFullScreen)
{
    int screenW = GetSystemMetrics(SM_CXSCREEN);
    int screenH = GetSystemMetrics(SM_CYSCREEN);
    stage.setFullScreen(true);
    char resize[64];
    std::snprintf(resize, sizeof resize, "RESIZE %dx%d", screenW, screenH);
    EXPECT_EQ(journal, (std::vector<std::string>{"MOVE 0,0", resize, "FULLSCREEN 1"}));
    journal.clear();
    stage.pumpMessages();
    EXPECT_TRUE(journal.empty());
    stage.setFullScreen(true);
    EXPECT_TRUE(journal.empty());
    stage.setFullScreen(false);
    EXPECT_EQ(journal, (std::vector<std::string>{centred(800, 600), "RESIZE 800x600", "FULLSCREEN 0"}));

    journal.clear();
    stage.setVisible(false);
    stage.setFullScreen(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"VISIBLE 0"})) << "a hidden stage does not switch";
}

TEST_F(StageWindowTest, SetPositionRaisesMoveOnce)
{
    stage.setPosition(10, 20);
    EXPECT_EQ(journal, (std::vector<std::string>{"MOVE 10,20"}));
    RECT rect;
    GetWindowRect(stage.getWindow(), &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    stage.pumpMessages();
    stage.setPosition(10, 20);
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(StageWindowTest, SizesAndPositionsFromScriptsStayInTheWindowsRange)
{
    // Script numbers saturate to the int range: the window takes them as
    // the nearest size and position it can have.
    // (The window system may then grow a zero side to its least size.)
    stage.setSize(INT_MIN, INT_MAX);
    EXPECT_GE(stage.width, 0.0f);
    EXPECT_LE(stage.width, 1024.0f);
    EXPECT_EQ(stage.height, float(Win32Stage::kMaxSide));
    stage.setPosition(INT_MAX, INT_MIN);
    EXPECT_EQ(stage.x, float(Win32Stage::kMaxCoordinate));
    EXPECT_EQ(stage.y, float(-Win32Stage::kMaxCoordinate));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(stage.getWindow(), &rect));
    EXPECT_EQ(rect.left, Win32Stage::kMaxCoordinate);
    stage.pumpMessages();
}

TEST_F(StageWindowTest, MinimiseRaisesZeroSizeAndRestoreTheOldSize)
{
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_MINIMIZED);
    stage.pumpMessages();
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_RESTORED);
    stage.pumpMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"RESIZE 0x0", "RESIZE 800x600"}));
}

TEST_F(StageWindowTest, ActivationAndVisibility)
{
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED);
    stage.pumpMessages();
    stage.setVisible(false);
    stage.setVisible(false);
    EXPECT_FALSE(IsWindowVisible(stage.getWindow()));
    stage.setVisible(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"DEACTIVATE", "ACTIVATE", "VISIBLE 0", "VISIBLE 1"}));
}

TEST_F(StageWindowTest, DoubleByteCharacterArrivesAsOneCharEvent)
{
    pushText(stage.getWindow(), "a\xE4\xB8\xAD");
    stage.pumpMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"CHAR a", "CHAR \xD6\xD0"}));
}

// The code page's second bytes run from 0x40: 這 is DF 40, 說 D5 66, 乗 81 5C.
TEST_F(StageWindowTest, SecondBytesBelow0x80StayWithTheirLeadByte)
{
    HWND hwnd = stage.getWindow();
    pushText(hwnd, "\xE9\x80\x99\xE8\xAA\xAA\xE4\xB9\x97");
    stage.pumpMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"CHAR \xDF\x40", "CHAR \xD5\x66", "CHAR \x81\x5C"}));
    // The input method's bytes as the window gets them; a typed key after
    // them stands alone.
    journal.clear();
    for (WPARAM c : {0xDFu, 0x40u, 0xD6u, 0xD0u})
        SendMessageA(hwnd, WM_CHAR, c, 1);
    SendMessageA(hwnd, WM_CHAR, 'f', 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"CHAR \xDF\x40", "CHAR \xD6\xD0", "CHAR f"}));
}

// The window keeps a least size, and the stage holds the size the window
// really has after each change, never the one asked for.
TEST_F(StageWindowTest, TheStageSizeIsTheWindowsClientSizeAfterEverySetSize)
{
    const int sizes[][2] = {{50, 50}, {0, 0}, {-5, -5}, {100, 1}, {300, 200}, {0, 0}, {99, 640}};
    for (const auto& size : sizes) {
        stage.setSize(size[0], size[1]);
        stage.pumpMessages();
        RECT client;
        ASSERT_TRUE(GetClientRect(stage.getWindow(), &client));
        EXPECT_EQ(stage.width, float(client.right)) << size[0] << "x" << size[1];
        EXPECT_EQ(stage.height, float(client.bottom)) << size[0] << "x" << size[1];
        EXPECT_GE(stage.width, 100.0f);
        EXPECT_GE(stage.height, 100.0f);
    }
    // One RESIZE for each change the window made, with the size it took.
    std::vector<std::string> resizes;
    for (const std::string& line : journal) {
        if (line.rfind("RESIZE", 0) == 0)
            resizes.push_back(line);
    }
    EXPECT_EQ(resizes,
              (std::vector<std::string>{"RESIZE 100x100", "RESIZE 300x200", "RESIZE 100x100", "RESIZE 100x640"}));
}

// The stage inherits the display object's size setters, which scripts
// reach: they resize the window within setSize's bounds, and the size the
// device resets its back buffer to, read when RESIZE comes, is the one the
// window takes (16384 a side cost 2.2 GB and 0.7 s a frame for the session).
TEST_F(StageWindowTest, SizeSettersResizeTheWindowAndTheDeviceTakesItsClientSize)
{
    static std::vector<std::string>* renderSizes = nullptr;
    std::vector<std::string> seen;
    renderSizes = &seen;
    stage.addEventListener(QXEvent::RESIZE, QXFunction::fromFunction([](void* arg) {
                               auto* resized = static_cast<Win32Stage*>(static_cast<QXEvent*>(arg)->target);
                               char line[64];
                               std::snprintf(line, sizeof line, "RESIZE %gx%g", resized->getRenderWidth(),
                                             resized->getRenderHeight());
                               if (renderSizes)
                                   renderSizes->push_back(line);
                           }));
    struct Case {
        bool widthSetter;
        float value;
        float expected;
    };
    const Case cases[] = {{true, 16384.0f, float(Win32Stage::kMaxSide)},
                          {false, 1e30f, float(Win32Stage::kMaxSide)},
                          {true, std::nanf(""), 100.0f},
                          {false, -5.0f, 100.0f},
                          {true, 640.0f, 640.0f},
                          {false, 480.0f, 480.0f}};
    for (const Case& c : cases) {
        const float other = c.widthSetter ? stage.height : stage.width;
        if (c.widthSetter)
            stage.setWidth(c.value);
        else
            stage.setHeight(c.value);
        stage.pumpMessages();
        RECT client;
        ASSERT_TRUE(GetClientRect(stage.getWindow(), &client));
        EXPECT_EQ(c.widthSetter ? stage.width : stage.height, c.expected) << c.value;
        EXPECT_EQ(c.widthSetter ? stage.height : stage.width, other) << "the other side stays";
        EXPECT_EQ(stage.width, float(client.right)) << c.value;
        EXPECT_EQ(stage.height, float(client.bottom)) << c.value;
        EXPECT_EQ(stage.getRenderWidth(), float(client.right));
        EXPECT_EQ(stage.getRenderHeight(), float(client.bottom));
    }
    // Each change raised RESIZE, on which the device resets.
    std::vector<std::string> resizes;
    for (const std::string& line : journal) {
        if (line.rfind("RESIZE", 0) == 0)
            resizes.push_back(line);
    }
    EXPECT_EQ(resizes, (std::vector<std::string>{"RESIZE 8192x600", "RESIZE 8192x8192", "RESIZE 100x8192",
                                                 "RESIZE 100x100", "RESIZE 640x100", "RESIZE 640x480"}));
    EXPECT_EQ(seen, resizes) << "the device reads the new size while RESIZE is raised";
    renderSizes = nullptr;

    // A number written over the stage's size by the engine's own code
    // reaches the device within the same bounds.
    const float stored[][2] = {{16384.0f, 1e30f}, {std::nanf(""), -INFINITY}, {-5.0f, 3e9f}};
    const float expected[][2] = {{8192.0f, 8192.0f}, {0.0f, 0.0f}, {0.0f, 8192.0f}};
    for (size_t i = 0; i < std::size(stored); ++i) {
        stage.width = stored[i][0];
        stage.height = stored[i][1];
        EXPECT_EQ(stage.getRenderWidth(), expected[i][0]) << i;
        EXPECT_EQ(stage.getRenderHeight(), expected[i][1]) << i;
    }
    stage.width = 640.0f;
    stage.height = 480.0f;
    pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_MINIMIZED);
    stage.pumpMessages();
    EXPECT_EQ(stage.getRenderWidth(), 0.0f) << "a minimised window has no client area to draw";
}

TEST_F(StageWindowTest, ImeCompositionRaisesNothingUntilItsResultArrivesAsCharEvents)
{
    HWND hwnd = stage.getWindow();
    pushEditing(hwnd, "zhong", 5);
    pushEditing(hwnd, "\xE4\xB8\xAD", 1);
    stage.pumpMessages();
    EXPECT_TRUE(journal.empty());
    // The committed characters, in order; a plain key after them is typed.
    pushText(hwnd, "\xE4\xB8\xAD\xE6\x96\x87");
    pushText(hwnd, "b");
    stage.pumpMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"CHAR \xD6\xD0", "CHAR \xCE\xC4", "CHAR b"}));
}

// Typed characters that arrive faster than the game's listener takes them
// (a flood of input, or of events another client sends to the window): the
// pump takes what was read when it began and starts nothing once its budget
// has passed, so frames go on while they keep coming.
TEST_F(StageWindowTest, APumpEndsWhileEventsKeepArriving)
{
    HWND hwnd = stage.getWindow();
    // A listener that takes about a tenth of a millisecond a character.
    stage.addEventListener(QXEvent::CHAR, QXFunction::fromFunction([](void*) {
                               const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                               while (std::chrono::steady_clock::now() < until) {
                               }
                           }));
    stage.pumpMessages();
    std::atomic<bool> flooding{true};
    std::atomic<long> pushed{0};
    std::thread flood([&]() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (flooding.load() && std::chrono::steady_clock::now() < end) {
            // A full queue refuses the event; the flood goes on with the next.
            pushText(hwnd, "a");
            ++pushed;
        }
        flooding.store(false);
    });
    while (pushed.load() < 5000 && flooding.load())
        std::this_thread::yield();
    gJournal = nullptr;
    int pumps = 0;
    while (pumps < 20 && flooding.load()) {
        stage.pumpMessages();
        ++pumps;
    }
    const bool floodWentOn = flooding.exchange(false);
    flood.join();
    EXPECT_TRUE(floodWentOn) << "the pumps ended only with the flood, after " << pumps << " of 20";
    // What the flood left goes unread.
    SDL_FlushEvent(SDL_TEXTINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(StageWindowTest, ClosingDisposesTheWindowAndEndsTheLoop)
{
    HWND hwnd = stage.getWindow();
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
    stage.pumpMessages();
    EXPECT_TRUE(stage.isClosed());
    EXPECT_EQ(stage.getWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Window operations after the close find no window and do no harm.
    stage.setSize(300, 200);
    stage.setTitle("gone");
    stage.setInputPosition(5, 5);
}

// The device that draws into the window goes when the application tears
// down, after a close from a script or the window's own close box: the
// window stays (hidden, cut off from the stage) until the stage itself goes,
// so the device never reaches a window that has gone.
TEST(StageWindowLifetime, AClosedWindowGoesWithItsStage)
{
    auto stage = std::make_unique<Win32Stage>();
    stage->createWindow();
    HWND hwnd = stage->getWindow();
    ASSERT_TRUE(IsWindow(hwnd));
    stage->dispose();
    EXPECT_TRUE(stage->isClosed());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    stage.reset();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(StageWindowTest, ExitGameClosesThroughThePlatform)
{
    Win32Platform::shared().exitGame(0);
    EXPECT_TRUE(stage.isClosed());
}

TEST_F(StageWindowTest, ImeSwitchDetachesAndReattachesTheContext)
{
    HWND hwnd = stage.getWindow();
    HIMC context = ImmGetContext(hwnd);
    ASSERT_NE(context, nullptr);
    Win32Platform::shared().setImeEnabled(false);
    Win32Platform::shared().setImeEnabled(false);
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);
    stage.setInputPosition(5000, 5000);
    Win32Platform::shared().setImeEnabled(true);
    EXPECT_EQ(ImmGetContext(hwnd), context);
}

// A script may store any number in the stage's width and height; the input
// method's position is then placed from them a frame later. NaN, infinities
// and values past the int range convert as script numbers do, and the margin
// taken from the smallest of them does not wrap (the sanitizer stops at
// either).
TEST_F(StageWindowTest, InputPositionTakesAnyStoredSize)
{
    const float sizes[] = {std::nanf(""), INFINITY, -INFINITY, 3e9f, -3e9f, -2147483648.0f};
    for (float size : sizes) {
        stage.width = size;
        stage.height = size;
        stage.setInputPosition(5, 5);
        stage.setInputPosition(-5, 2147483647);
    }
    stage.width = 800.0f;
    stage.height = 600.0f;
}

// The confinement comes from a script's rectangle: its edges saturate to
// the screen's integer range (NaN gives 0) on their way to the window, and
// every edge the window system may be given stays an int.
TEST_F(StageWindowTest, CursorLockTakesAnyScriptRectangle)
{
    SDL_Window* window = Win32Shim_GetSDLWindow(stage.getWindow());
    ASSERT_NE(window, nullptr);
    QXRectangle plain(10, 20, 100, 50);
    stage.lockCursor(&plain);
    const SDL_Rect* confined = SDL_GetWindowMouseRect(window);
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->x, 10);
    EXPECT_EQ(confined->y, 20);
    EXPECT_EQ(confined->w, 100);
    EXPECT_EQ(confined->h, 50);

    const float huge = 3e9f, nan = std::nanf("");
    const QXRectangle extremes[] = {
        {huge, huge, 10, 10},        {-huge, -huge, 2 * huge, 2 * huge},
        {0, 0, INFINITY, -INFINITY}, {nan, nan, nan, nan},
        {-huge, 0, huge, 10},        {0, 0, -huge, huge},
    };
    for (const QXRectangle& rect : extremes) {
        QXRectangle given = rect;
        stage.lockCursor(&given);
        if (const SDL_Rect* area = SDL_GetWindowMouseRect(window)) {
            EXPECT_GE(area->w, 0) << rect.x << " " << rect.width;
            EXPECT_GE(area->h, 0) << rect.y << " " << rect.height;
        }
    }
    stage.lockCursor(nullptr);
    EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

TEST_F(StageWindowTest, CursorsLoadOnceAndShowCursorMovesTheCounterOnce)
{
    stage.showCursor(false);
    stage.showCursor(false);
    EXPECT_EQ(ShowCursor(TRUE), 0) << "the display counter moved by one step only";
    ShowCursor(FALSE);
    stage.showCursor(true);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    ShowCursor(TRUE);

    // A 1 x 1 32-bit cursor file.
    const unsigned char file[] = {0, 0, 2, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0,  0, 48,  0, 0, 0,   22, 0, 0, 0, 40, 0,
                                  0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0,   0, 0, 0,   0,  0, 0, 0, 0,  0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 255, 0, 0, 255, 0,  0, 0, 0};
    TempFolder folder;
    std::string path = folder.file("one.cur");
    writeFile(path, std::string(reinterpret_cast<const char*>(file), sizeof file));
    stage.setCursor(path.c_str());
    HCURSOR first = stage.currentCursor;
    ASSERT_NE(first, nullptr);
    stage.setCursor(path.c_str());
    EXPECT_EQ(stage.currentCursor, first);
    EXPECT_EQ(stage.cursors.size(), 1u);
    stage.setCursor("/nonexistent.cur");
    EXPECT_EQ(stage.currentCursor, first);
}

TEST(StageWindow, SystemKeysDoNothing)
{
    Win32Stage stage;
    stage.createWindow();
    EXPECT_EQ(Win32Stage::stageWindowProc(stage.getWindow(), WM_SYSKEYDOWN, VK_F4, 1 << 29), 0);
    EXPECT_FALSE(stage.isClosed());
}

// The sound manager hears the window's changes through the stage's events:
// inactive, minimised (zero size) or hidden mutes, and each way back
// restores the sound.
TEST_F(StageWindowTest, SoundIsMutedWhileTheWindowCannotBeHeard)
{
    Win32SoundManager sound;
    sound.init(&stage);
    ASSERT_TRUE(sound.ready);
    EXPECT_FALSE(sound.muted);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool muted;
    };
    const Step steps[] = {
        {"focus lost", [&] { pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_LOST); }, true},
        {"focus gained", [&] { pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_FOCUS_GAINED); }, false},
        {"minimised", [&] { pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_MINIMIZED); }, true},
        {"restored", [&] { pushWindowEvent(stage.getWindow(), SDL_WINDOWEVENT_RESTORED); }, false},
        {"hidden", [&] { stage.setVisible(false); }, true},
        {"shown", [&] { stage.setVisible(true); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        stage.pumpMessages();
        EXPECT_EQ(sound.muted, step.muted) << step.what;
    }
}
