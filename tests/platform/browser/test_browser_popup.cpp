#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineModules.h"
#include "platform/browser/BrowserModule.h"
#include "platform/browser/BrowserPopup.h"
#include "platform/browser/SessionBusEnvironment.h"
#include "platform/win32/QXPlatformServices.h"
#include "platform/window/Win32Stage.h"
#include "tests/support/TestModules.h"

namespace {

TEST(BrowserPopupTest, PathsBecomeFileUrisAndUrlsStay)
{
    EXPECT_EQ(BrowserPopup::toUri("http://127.0.0.1/a b"), "http://127.0.0.1/a b");
    EXPECT_EQ(BrowserPopup::toUri("about:blank"), "about:blank");
    EXPECT_EQ(BrowserPopup::toUri("/tmp/page one.html"), "file:///tmp/page%20one.html");
    EXPECT_EQ(BrowserPopup::toUri("/tmp//a/./b/../c#1?x%.html"), "file:///tmp/a/c%231%3Fx%25.html");
    EXPECT_EQ(BrowserPopup::toUri("/tmp/\xc3\xa9t\xc3\xa9.html"), "file:///tmp/%C3%A9t%C3%A9.html");
    char directory[PATH_MAX];
    ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
    std::string here = directory;
    EXPECT_EQ(BrowserPopup::toUri("page.html"), "file://" + (here == "/" ? std::string() : here) + "/page.html");
}

// The module is found where the build put it, and is of this build.
TEST(BrowserPopupTest, TheModuleLoadsFromItsDefaultPlace)
{
    BrowserPopupLoader loader(BrowserPopupLoader::defaultPaths());
    testing::internal::CaptureStderr();
    const QXBrowserPopupApi* api = loader.api();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->version, kQXBrowserPopupApiVersion);
    EXPECT_EQ(loader.api(), api);
}

// Where no module of this build can be loaded the pop-up is unavailable: one
// warning line, once, and no crash.
TEST(BrowserPopupTest, WithoutTheModuleOneWarningLine)
{
    struct Case {
        std::vector<std::string> paths;
        const char* said;
    };
    const Case cases[] = {
        {{}, "no path to look in"},
        {{"/nonexistent/libqxbrowserpopup.so"}, "/nonexistent/libqxbrowserpopup.so"},
        // A shared library, but not the pop-up's.
        {{"/nonexistent/libqxbrowserpopup.so", "libm.so.6"}, "not a pop-up module"},
    };
    for (const Case& c : cases) {
        BrowserPopupLoader loader(c.paths);
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.api(), nullptr);
        EXPECT_EQ(loader.api(), nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loader.tried());
        EXPECT_EQ(said.find("warning: the browser pop-up is unavailable"), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

// Under the offscreen driver there is no X11 window to sit over: the pop-up
// is refused and the main window stays enabled.
TEST(BrowserPopupTest, WithoutAnX11DisplayThePopupIsRefused)
{
    EngineModules& modules = testModules();
    registerBrowserModule(modules);
    const auto* service = modules.find<QXBrowserService>();
    ASSERT_NE(service, nullptr);
    Win32Stage stage;
    stage.createWindow();
    BrowserPopup::instance().attach(stage.getWindow(), &stage);
    EXPECT_FALSE(service->open("about:blank"));
    EXPECT_FALSE(BrowserPopup::instance().isOpen());
    EXPECT_TRUE(IsWindowEnabled(stage.getWindow()));
    // Nor are GTK and WebKit loaded for it.
    EXPECT_FALSE(BrowserPopup::instance().moduleLoaded());
    BrowserPopup::instance().attach(nullptr, nullptr);
}

// A virtual X server of the test's own, on the first free display: it ends
// by itself once its last client (this process and WebKit's) has gone.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        const char* const places[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* program = nullptr;
        for (const char* place : places)
            if (access(place, X_OK) == 0)
                program = place;
        int fds[2];
        if (!program || pipe(fds) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(program, program, "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                  "-terminate", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char number[16] = {};
        if (mPid > 0 && poll(&ready, 1, 30000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
            mName = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
    }
    // The server goes with its last client; one nobody used is ended here.
    ~VirtualDisplay()
    {
        if (mPid > 0 && !mUsed) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    const std::string& name() const { return mName; }
    void used() { mUsed = true; }

private:
    pid_t mPid = -1;
    std::string mName;
    bool mUsed = false;
};

// GTK starts once in a process, on the display it is first given: the
// cases that open the pop-up share one virtual X server, and the module
// started on it. A server that ends by itself with its last client also ends
// when any client comes and goes before ours (another test's probe of the
// first display): a connection of the test's own, held to the end, keeps it,
// and a server gone before that is started again.
const std::string& virtualDisplayName()
{
    static std::unique_ptr<VirtualDisplay> kept;
    static std::string name;
    static bool tried = false;
    if (tried)
        return name;
    tried = true;
    for (int attempt = 0; attempt < 3 && name.empty(); ++attempt) {
        auto display = std::make_unique<VirtualDisplay>();
        if (display->name().empty())
            break;
        // The connection is never closed: the server goes when the process
        // has.
        if (XOpenDisplay(display->name().c_str())) {
            display->used();
            name = display->name();
            kept = std::move(display);
        }
    }
    return name;
}

const QXBrowserPopupApi* startedModule()
{
    static const QXBrowserPopupApi* started = nullptr;
    static bool tried = false;
    if (tried)
        return started;
    tried = true;
    setenv("DISPLAY", virtualDisplayName().c_str(), 1);
    SessionBusEnvironment::settleWhereUnreachable();
    static BrowserPopupLoader loader(BrowserPopupLoader::defaultPaths());
    const QXBrowserPopupApi* api = loader.api();
    if (api && api->start())
        started = api;
    return started;
}

// Every name a window under top carries, as WM_NAME and as _NET_WM_NAME.
void windowNames(Display* display, Window top, std::vector<std::string>& names)
{
    char* name = nullptr;
    if (XFetchName(display, top, &name) && name) {
        names.emplace_back(name);
        XFree(name);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* utf8 = nullptr;
    if (XGetWindowProperty(display, top, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &utf8) == Success &&
        utf8) {
        names.emplace_back(reinterpret_cast<char*>(utf8), count);
        XFree(utf8);
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            windowNames(display, children[i], names);
        if (children)
            XFree(children);
    }
}

// The pop-up's caption stays empty: the page's title reaches the engine, but
// the window shows no caption text of the page's.
TEST(BrowserPopupTest, TheCaptionStaysEmptyWhateverThePagesTitle)
{
    const std::string& display = virtualDisplayName();
    if (display.empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) to open the pop-up on";
    const QXBrowserPopupApi* api = startedModule();
    ASSERT_NE(api, nullptr);

    struct Heard {
        std::string title;
        bool closed = false;
    } heard;
    QXBrowserPopupHost host{&heard, [](void* self) { static_cast<Heard*>(self)->closed = true; },
                            [](void* self, const char* title) { static_cast<Heard*>(self)->title = title; }};
    ASSERT_NE(api->open("data:text/html,<title>Page%20Title</title>page", 20, 20, 320, 240, 0, &host), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (heard.title.empty() && std::chrono::steady_clock::now() < until) {
        api->pump(200);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(heard.title, "Page Title") << "the page never loaded";
    api->pump(200);

    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    XSync(x, False);
    std::vector<std::string> names;
    windowNames(x, DefaultRootWindow(x), names);
    XCloseDisplay(x);
    for (const std::string& name : names)
        EXPECT_EQ(name.find("Page Title"), std::string::npos) << "a window is captioned \"" << name << '"';
    EXPECT_FALSE(names.empty()) << "no window at all: nothing was looked at";
    api->close();
    api->pump(50);
    EXPECT_TRUE(heard.closed);
}

// Entries in a /proc/self folder.
int entries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

// A game's news button pressed over and over, each open replacing the
// pop-up that is up, then the pop-up closed and opened again: past the
// first few opens the engine's threads and descriptors stay as many, and
// each open still shows its own page (its title is heard anew, even where
// the page is the one shown before).
TEST(BrowserPopupTest, OpeningAgainAndAgainKeepsThreadsAndDescriptorsFlat)
{
    if (virtualDisplayName().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) to open the pop-up on";
    const QXBrowserPopupApi* api = startedModule();
    ASSERT_NE(api, nullptr);

    struct Heard {
        std::string title;
        int closed = 0;
    } heard;
    QXBrowserPopupHost host{&heard, [](void* self) { ++static_cast<Heard*>(self)->closed; },
                            [](void* self, const char* title) { static_cast<Heard*>(self)->title = title; }};
    // As the engine does: the title is forgotten at each open, and GTK runs
    // a bounded step once a frame.
    auto open = [&](const std::string& title) {
        heard.title.clear();
        return api->open(("data:text/html,<title>" + title + "</title>news").c_str(), 20, 20, 320, 240, 0, &host);
    };
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            api->pump(64);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto waitTitle = [&](const std::string& title) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (heard.title != title && std::chrono::steady_clock::now() < until)
            frames(1);
        return heard.title;
    };

    // The first pages start WebKit's helpers; what they leave is the
    // baseline.
    constexpr int kFirst = 3;
    constexpr int kOpens = 24;
    for (int i = 1; i <= kFirst; ++i) {
        ASSERT_NE(open("Page" + std::to_string(i)), 0);
        ASSERT_EQ(waitTitle("Page" + std::to_string(i)), "Page" + std::to_string(i)) << "the page never loaded";
    }
    frames(20);
    const int threads = entries("/proc/self/task");
    const int descriptors = entries("/proc/self/fd");
    int mostThreads = threads;
    int mostDescriptors = descriptors;
    for (int i = kFirst + 1; i <= kOpens; ++i) {
        ASSERT_NE(open("Page" + std::to_string(i)), 0);
        frames(4);
        mostThreads = std::max(mostThreads, entries("/proc/self/task"));
        mostDescriptors = std::max(mostDescriptors, entries("/proc/self/fd"));
    }
    EXPECT_EQ(waitTitle("Page" + std::to_string(kOpens)), "Page" + std::to_string(kOpens));
    // Closed, then the same page again.
    api->close();
    frames(6);
    EXPECT_EQ(heard.closed, kOpens);
    ASSERT_NE(open("Page" + std::to_string(kOpens)), 0);
    EXPECT_EQ(waitTitle("Page" + std::to_string(kOpens)), "Page" + std::to_string(kOpens));
    frames(20);
    mostThreads = std::max(mostThreads, entries("/proc/self/task"));
    mostDescriptors = std::max(mostDescriptors, entries("/proc/self/fd"));
    // A descriptor or a thread of GLib's may come and go as a page loads;
    // a web process per open left five to a dozen more within these opens.
    constexpr int kSlack = 2;
    EXPECT_LE(mostThreads, threads + kSlack) << "threads after " << kFirst << " opens: " << threads;
    EXPECT_LE(mostDescriptors, descriptors + kSlack) << "descriptors after " << kFirst << " opens: " << descriptors;
    api->close();
    frames(6);
}

}  // namespace
