#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/QXWeakRef.h"
#include "platform/browser/BrowserPopupApi.h"
#include "win32/WinTypes.h"

class QXStage;

// Finds and loads the pop-up's module (GTK and WebKit) once. The module is
// never unloaded: GTK and WebKit keep threads and handlers of their own.
class BrowserPopupLoader {
public:
    // The module's file name, looked for next to the executable first.
    static constexpr const char* kFileName = "libqxbrowserpopup.so";

    explicit BrowserPopupLoader(std::vector<std::string> paths) : mPaths(std::move(paths)) {}
    // Next to the executable, then where the build put it.
    static std::vector<std::string> defaultPaths();

    // The module's entry points, or null (with one warning line on stderr)
    // when no path holds a module of this build. Tried once.
    const QXBrowserPopupApi* api();
    bool tried() const { return mTried; }

private:
    std::vector<std::string> mPaths;
    bool mTried = false;
    const QXBrowserPopupApi* mApi = nullptr;
};

// The browser pop-up: a web view in a captioned window over the main window,
// modal to it (the main window is disabled while it is open). It is a GTK 3
// window with a WebKitGTK view, in a module loaded when the first page opens;
// GTK shares the main thread with SDL and its main loop is run a bounded
// number of steps from the stage's ENTER_FRAME.
// Only one pop-up is open at a time: a second open replaces the first.
class BrowserPopup {
public:
    static constexpr const char* kWindowClass = "IETEst";
    static constexpr int kInset = 50;

    // The pop-up of the program.
    static BrowserPopup& instance();

    // Notes the module and the class name, and settles GTK's environment;
    // GTK and WebKit are loaded and started on first use, so a run that
    // never opens a page pays nothing for them.
    void registerBrowserWindowClass(HINSTANCE module);
    // The main window the pop-up sits over and disables, and the stage whose
    // frames run GTK's main loop. The stage is held weakly.
    void attach(HWND mainWindow, QXStage* stage);
    // 1 when the pop-up is open, 0 when it could not be made (no display,
    // no module, GTK or WebKit refused), in which case nothing changed.
    int openBrowserWindow(const char* url);
    bool isOpen() const { return mOpen; }
    // As the close button does.
    void close();
    // The page's title once it has one (the pop-up's caption stays empty).
    const std::string& pageTitle() const { return mTitle; }
    // A URL for WebKit: a path without a scheme becomes a file URI.
    static std::string toUri(const std::string& url);

    // Runs GTK's pending work, a bounded number of steps.
    void pump();
    // Whether the module has been loaded (it is, once a page was asked for
    // on the X11 driver).
    bool moduleLoaded() const { return mApi != nullptr; }

private:
    BrowserPopup();
    bool startGtk();
    void onDestroyed();

    static void closed(void* self);
    static void titleChanged(void* self, const char* title);
    static void pumpFrame(void* event);

    HINSTANCE mModule = nullptr;
    HWND mMainWindow = nullptr;
    QXWeakRef<QXStage> mStage;
    bool mListening = false;
    bool mGtkTried = false;
    bool mGtkReady = false;
    bool mOpen = false;
    std::string mUrl;
    std::string mTitle;
    BrowserPopupLoader mLoader;
    const QXBrowserPopupApi* mApi = nullptr;
    QXBrowserPopupHost mHost;
};
