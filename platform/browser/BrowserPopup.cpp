#include "platform/browser/BrowserPopup.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "display/QXStage.h"
#include "platform/browser/SessionBusEnvironment.h"
#include "platform/win32/QXPlatform.h"
#include "win32/SdlWindowBridge.h"
#include "win32/WinUser.h"

namespace {

// GTK work done per frame at most, so a busy page cannot stall the game.
constexpr int kPumpSteps = 64;

}  // namespace

BrowserPopup& BrowserPopup::instance()
{
    static BrowserPopup popup;
    return popup;
}

void BrowserPopup::registerBrowserWindowClass(HINSTANCE module)
{
    mModule = module;
    // Now, not when GTK starts: the engine's other threads do not run yet,
    // and they read the environment this may change.
    SessionBusEnvironment::settleWhereUnreachable();
}

void BrowserPopup::attach(HWND mainWindow, QXStage* stage)
{
    mMainWindow = mainWindow;
    QXStage* previous = mStage.get();
    if (previous && mListening)
        previous->removeEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(&BrowserPopup::pumpFrame));
    mStage = stage;
    mListening = stage != nullptr;
    if (stage)
        stage->addEventListener(QXEvent::ENTER_FRAME, QXFunction::fromFunction(&BrowserPopup::pumpFrame));
}

bool BrowserPopup::startGtk()
{
    if (mGtkTried)
        return mGtkReady;
    mGtkTried = true;
    // The pop-up sits over the main window's X11 window; other video drivers
    // (offscreen, Wayland) have none to sit over.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    // The C locale stays: scripts format numbers with it.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    mGtkReady = gtk_init_check(nullptr, nullptr) != FALSE;
    return mGtkReady;
}

std::string BrowserPopup::toUri(const std::string& url)
{
    if (url.find("://") != std::string::npos || url.compare(0, 6, "about:") == 0 || url.compare(0, 5, "data:") == 0)
        return url;
    gchar* absolute = g_canonicalize_filename(url.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    std::string result = uri ? uri : url;
    g_free(uri);
    g_free(absolute);
    return result;
}

int BrowserPopup::openBrowserWindow(const char* url)
{
    if (!url || !startGtk())
        return 0;
    RECT main;
    if (!IsWindow(mMainWindow) || !GetWindowRect(mMainWindow, &main))
        return 0;
    close();
    // The URL comes in the ANSI code page; WebKit reads UTF-8.
    mUrl = toUri(QXPlatform::instance ? QXPlatform::instance->convert(url, false) : url);
    mTitle.clear();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window)
        return 0;
    gtk_window_set_title(GTK_WINDOW(window), "");
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), main.left + kInset, main.top + kInset);
    gtk_window_set_default_size(GTK_WINDOW(window), std::max<int>(main.right - main.left - 2 * kInset, 1),
                                std::max<int>(main.bottom - main.top - 2 * kInset, 1));
    GtkWidget* view = webkit_web_view_new();
    if (!view) {
        gtk_widget_destroy(window);
        return 0;
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    // Silent: the page's own dialogs are answered without being shown.
    g_signal_connect(view, "script-dialog", G_CALLBACK(&BrowserPopup::scriptDialog), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(&BrowserPopup::titleChanged), this);
    g_signal_connect(window, "destroy", G_CALLBACK(&BrowserPopup::destroyed), this);
    mWindow = window;
    mView = WEBKIT_WEB_VIEW(view);

    gtk_widget_realize(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdlWindow = Win32Shim_GetSDLWindow(mMainWindow);
    if (sdlWindow && SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        GdkWindow* owner = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), info.info.x11.window);
        if (owner) {
            gdk_window_set_transient_for(gtk_widget_get_window(window), owner);
            g_object_unref(owner);
        }
    }
    webkit_web_view_load_uri(mView, mUrl.c_str());
    // The main window is disabled only once the pop-up exists.
    EnableWindow(mMainWindow, FALSE);
    gtk_widget_show_all(window);
    pump();
    return 1;
}

void BrowserPopup::close()
{
    if (mWindow)
        gtk_widget_destroy(mWindow);
}

void BrowserPopup::onDestroyed()
{
    mWindow = nullptr;
    mView = nullptr;
    if (IsWindow(mMainWindow)) {
        EnableWindow(mMainWindow, TRUE);
        SetForegroundWindow(mMainWindow);
    }
}

void BrowserPopup::onTitle()
{
    const gchar* title = mView ? webkit_web_view_get_title(mView) : nullptr;
    mTitle = title ? title : "";
    // The window is found by the page it shows.
    if (mWindow)
        gtk_window_set_title(GTK_WINDOW(mWindow), mTitle.c_str());
}

void BrowserPopup::pump()
{
    if (!mGtkReady)
        return;
    for (int i = 0; i < kPumpSteps && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

void BrowserPopup::destroyed(GtkWidget* widget, void* self)
{
    static_cast<BrowserPopup*>(self)->onDestroyed();
}

void BrowserPopup::titleChanged(void* view, void* spec, void* self)
{
    static_cast<BrowserPopup*>(self)->onTitle();
}

int BrowserPopup::scriptDialog(void* view, void* dialog, void* self)
{
    return TRUE;
}

void BrowserPopup::pumpFrame(void* event)
{
    instance().pump();
}
