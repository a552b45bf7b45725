#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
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
    VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) to open the pop-up on";
    setenv("DISPLAY", display.name().c_str(), 1);
    SessionBusEnvironment::settleWhereUnreachable();
    BrowserPopupLoader loader(BrowserPopupLoader::defaultPaths());
    const QXBrowserPopupApi* api = loader.api();
    ASSERT_NE(api, nullptr);
    ASSERT_NE(api->start(), 0);
    // GTK holds a connection from now on: the server ends after it.
    display.used();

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

    Display* x = XOpenDisplay(display.name().c_str());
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

}  // namespace
