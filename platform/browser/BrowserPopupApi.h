#pragma once

// What the engine and the pop-up's loadable module say to each other. The
// module holds GTK and WebKit, whose libraries cost a game that never opens
// a page a large part of its start; the engine loads it on the first
// navigateToURL. Plain C types only: the two sides are built together but
// linked apart, and the module sees nothing of the engine but this.

extern "C" {

// Told by the module, always on the main thread from inside open, close or
// pump.
struct QXBrowserPopupHost {
    void* context;
    // The pop-up's window is gone (its close button, close, or a new open).
    void (*closed)(void* context);
    // The page has a new title, UTF-8; never null.
    void (*titleChanged)(void* context, const char* title);
};

struct QXBrowserPopupApi {
    // kQXBrowserPopupApiVersion of the module's build.
    int version;
    // Starts GTK on the X11 display once; nonzero when it is ready.
    int (*start)(void);
    // Opens a window of width x height at x, y on the root, transient for
    // the X11 window owner (0 for none), showing uri. Nonzero when opened;
    // a pop-up already open is closed first. host outlives the window.
    int (*open)(const char* uri, int x, int y, int width, int height, unsigned long owner,
                const QXBrowserPopupHost* host);
    // Closes the pop-up when one is open.
    void (*close)(void);
    // Runs GTK's pending work, at most steps iterations.
    void (*pump)(int steps);
};

// The module's one exported symbol.
const QXBrowserPopupApi* qxBrowserPopupApi(void);
typedef const QXBrowserPopupApi* (*QXBrowserPopupEntry)(void);
}

constexpr int kQXBrowserPopupApiVersion = 1;
constexpr const char* kQXBrowserPopupEntryName = "qxBrowserPopupApi";
