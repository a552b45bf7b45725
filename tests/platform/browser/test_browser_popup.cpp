#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "core/EngineModules.h"
#include "platform/browser/BrowserModule.h"
#include "platform/browser/BrowserPopup.h"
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

}  // namespace
