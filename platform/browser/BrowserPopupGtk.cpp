// The pop-up's GTK and WebKit side, built as a module of its own and loaded
// by the engine on the first navigateToURL (platform/browser/BrowserPopup.cpp).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/browser/BrowserPopupApi.h"

namespace {

struct Popup {
    bool tried = false;
    bool ready = false;
    GtkWidget* window = nullptr;
    // The one web view of the run, made by the first open and held (a
    // reference of ours) from then on; each pop-up's window shows it. A
    // view per pop-up started a web process per pop-up, and each one that
    // went left threads and descriptors of the engine's behind: a game that
    // opens its news over and over ran out of them.
    WebKitWebView* view = nullptr;
    const QXBrowserPopupHost* host = nullptr;
};

Popup popup;

int start()
{
    if (popup.tried)
        return popup.ready;
    popup.tried = true;
    // The C locale stays: scripts format numbers with it.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    popup.ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return popup.ready;
}

// Takes the view out of the pop-up's window before the window goes (which
// would destroy it with its other children), and leaves it on an empty page,
// so that a closed page's scripts and sounds stop with it.
void detachView()
{
    GtkWidget* view = popup.view ? GTK_WIDGET(popup.view) : nullptr;
    GtkWidget* parent = view ? gtk_widget_get_parent(view) : nullptr;
    if (!parent)
        return;
    gtk_container_remove(GTK_CONTAINER(parent), view);
    webkit_web_view_load_uri(popup.view, "about:blank");
}

void destroyed(GtkWidget* widget, gpointer data)
{
    if (widget != popup.window)
        return;
    // Its close button or its X window destroyed by another client: the
    // view is still inside.
    detachView();
    const QXBrowserPopupHost* host = popup.host;
    popup.window = nullptr;
    popup.host = nullptr;
    if (host && host->closed)
        host->closed(host->context);
}

void titleChanged(WebKitWebView* view, GParamSpec* spec, gpointer data)
{
    // The empty page a closed pop-up leaves is nobody's.
    if (view != popup.view || !popup.window)
        return;
    const gchar* title = webkit_web_view_get_title(view);
    // The engine hears of the title; the window's caption stays empty, as
    // it was made.
    if (popup.host && popup.host->titleChanged)
        popup.host->titleChanged(popup.host->context, title ? title : "");
}

// Silent: the page's own dialogs are answered without being shown.
gboolean scriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
    return TRUE;
}

void closePopup()
{
    if (!popup.window)
        return;
    detachView();
    gtk_widget_destroy(popup.window);
}

// The view every pop-up shows, made once.
WebKitWebView* sharedView()
{
    if (popup.view)
        return popup.view;
    GtkWidget* view = webkit_web_view_new();
    if (!view)
        return nullptr;
    popup.view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
    g_signal_connect(view, "script-dialog", G_CALLBACK(&scriptDialog), nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(&titleChanged), nullptr);
    return popup.view;
}

void pump(int steps)
{
    if (!popup.ready)
        return;
    for (int i = 0; i < steps && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

int open(const char* uri, int x, int y, int width, int height, unsigned long owner, const QXBrowserPopupHost* host)
{
    if (!uri || !start())
        return 0;
    closePopup();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window)
        return 0;
    gtk_window_set_title(GTK_WINDOW(window), "");
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : 1, height > 0 ? height : 1);
    WebKitWebView* view = sharedView();
    if (!view) {
        gtk_widget_destroy(window);
        return 0;
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(&destroyed), nullptr);
    popup.window = window;
    popup.host = host;

    gtk_widget_realize(window);
    if (owner != 0) {
        GdkWindow* ownerWindow = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), owner);
        if (ownerWindow) {
            gdk_window_set_transient_for(gtk_widget_get_window(window), ownerWindow);
            g_object_unref(ownerWindow);
        }
    }
    webkit_web_view_load_uri(popup.view, uri);
    gtk_widget_show_all(window);
    return 1;
}

const QXBrowserPopupApi api = {kQXBrowserPopupApiVersion, &start, &open, &closePopup, &pump};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QXBrowserPopupApi* qxBrowserPopupApi(void)
{
    return &api;
}
