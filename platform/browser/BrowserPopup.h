#pragma once

#include <string>

#include "core/QXWeakRef.h"
#include "win32/WinTypes.h"

class QXStage;
struct _GtkWidget;
struct _WebKitWebView;

// The browser pop-up: a web view in a captioned window over the main window,
// modal to it (the main window is disabled while it is open). It is a GTK 3
// window with a WebKitGTK view; GTK shares the main thread with SDL and its
// main loop is run a bounded number of steps from the stage's ENTER_FRAME.
// Only one pop-up is open at a time: a second open replaces the first.
class BrowserPopup {
public:
    static constexpr const char* kWindowClass = "IETEst";
    static constexpr int kInset = 50;

    // The pop-up of the program.
    static BrowserPopup& instance();

    // Notes the module and the class name, and settles GTK's environment;
    // GTK itself starts on first use, so a run that never opens a page pays
    // nothing for it.
    void registerBrowserWindowClass(HINSTANCE module);
    // The main window the pop-up sits over and disables, and the stage whose
    // frames run GTK's main loop. The stage is held weakly.
    void attach(HWND mainWindow, QXStage* stage);
    // 1 when the pop-up is open, 0 when it could not be made (no display,
    // GTK or WebKit refused), in which case nothing changed.
    int openBrowserWindow(const char* url);
    bool isOpen() const { return mWindow != nullptr; }
    // As the close button does.
    void close();
    // The page's title once it has one (also the pop-up's window title).
    const std::string& pageTitle() const { return mTitle; }
    // A URL for WebKit: a path without a scheme becomes a file URI.
    static std::string toUri(const std::string& url);

    // Runs GTK's pending work, a bounded number of steps.
    void pump();

private:
    BrowserPopup() = default;
    bool startGtk();
    void onDestroyed();
    void onTitle();

    static void destroyed(_GtkWidget* widget, void* self);
    static void titleChanged(void* view, void* spec, void* self);
    static int scriptDialog(void* view, void* dialog, void* self);
    static void pumpFrame(void* event);

    HINSTANCE mModule = nullptr;
    HWND mMainWindow = nullptr;
    QXWeakRef<QXStage> mStage;
    bool mListening = false;
    bool mGtkTried = false;
    bool mGtkReady = false;
    std::string mUrl;
    std::string mTitle;
    _GtkWidget* mWindow = nullptr;
    _WebKitWebView* mView = nullptr;
};
