#include "X11WindowWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "win32/WinUser.h"

namespace {

// The GLX protocol's error for a drawable that is not there, counted from
// the extension's first error code.
constexpr int kGlxBadDrawable = 2;

}  // namespace

// Xlib takes one error handler for the whole process, with no data of its
// own: what it needs is kept here, set once by the first watch.
class X11ErrorFilter {
public:
    static void install(Display* display)
    {
        sDisplay = display;
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(display, "GLX", &opcode, &event, &error))
            sGlxBadDrawable = error + kGlxBadDrawable;
        sPrevious = XSetErrorHandler(&X11ErrorFilter::onError);
    }
    static bool installed() { return sDisplay != nullptr; }

private:
    // Errors about a watched window that no longer exists close it and go
    // no further; every other error goes to the handler that was there.
    // Only what says that the window is not there counts: a live window of
    // ours with a bad request is a fault to be reported as before. Other
    // connections (other threads' among them) are not ours to judge.
    static int onError(Display* display, XErrorEvent* error)
    {
        const bool missing = error && display == sDisplay &&
                             (error->error_code == BadWindow || error->error_code == BadDrawable ||
                              (sGlxBadDrawable && error->error_code == sGlxBadDrawable));
        if (missing && X11WindowWatch::instance().takeMissing(error->resourceid))
            return 0;
        return sPrevious ? sPrevious(display, error) : 0;
    }

    static Display* sDisplay;
    static XErrorHandler sPrevious;
    static int sGlxBadDrawable;
};

Display* X11ErrorFilter::sDisplay = nullptr;
XErrorHandler X11ErrorFilter::sPrevious = nullptr;
int X11ErrorFilter::sGlxBadDrawable = 0;

X11WindowWatch& X11WindowWatch::instance()
{
    static X11WindowWatch watch;
    return watch;
}

void X11WindowWatch::watch(HWND hwnd)
{
    if (!hwnd || !hwnd->sdlWindow)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(hwnd->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    if (!X11ErrorFilter::installed()) {
        // The server's report of a destroyed window reaches the program
        // only as a window-manager event of SDL's.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        X11ErrorFilter::install(info.info.x11.display);
    }
    const unsigned long xid = info.info.x11.window;
    mWindows.erase(std::remove_if(mWindows.begin(), mWindows.end(), [xid](const Watched& w) { return w.xid == xid; }),
                   mWindows.end());
    mWindows.push_back(Watched{xid, hwnd, false});
}

void X11WindowWatch::forget(HWND hwnd)
{
    for (Watched& watched : mWindows) {
        if (watched.hwnd == hwnd) {
            watched.hwnd = nullptr;
            watched.gone = true;
        }
    }
}

void X11WindowWatch::takeEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify)
        return;
    for (Watched& watched : mWindows) {
        if (watched.xid == x.xdestroywindow.window)
            lost(watched);
    }
}

bool X11WindowWatch::takeMissing(unsigned long xid)
{
    for (Watched& watched : mWindows) {
        if (watched.xid == xid) {
            lost(watched);
            return true;
        }
    }
    return false;
}

void X11WindowWatch::lost(Watched& watched)
{
    if (watched.gone)
        return;
    watched.gone = true;
    // The error may come from inside any call that reached the server: the
    // close is posted, to be handled with the window's next messages.
    if (watched.hwnd)
        PostMessageA(watched.hwnd, WM_CLOSE, 0, 0);
}
