#include <gtest/gtest.h>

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
    BrowserPopup::instance().attach(nullptr, nullptr);
}

}  // namespace
