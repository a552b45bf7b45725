/*
 * Implements the Win32 window calls on top of SDL windows. Each handle is a record held in
 * WindowRegistry, and the calls check it there before touching it. Messages reach a window
 * procedure synchronously through deliver, while PostMessageA only queues them. The record
 * remembers the geometry the procedure was last told, so changes made through SDL can be compared
 * with it and reported as WM_MOVE and WM_SIZE. A procedure may destroy its own window during any
 * delivery, so the handle has to be checked again before it is used afterwards.
 */
#include <SDL.h>

#include <algorithm>

#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "X11WindowWatch.h"
#include "win32/AnsiText.h"
#include "win32/Imm.h"
#include "win32/WinUser.h"

namespace {

// A handle that is no longer registered gets 0 instead of a call, the same value a procedure may
// return itself, so the result can't tell whether the window still exists.
LRESULT deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !hwnd->wndProc)
        return 0;
    return hwnd->wndProc(hwnd, message, wParam, lParam);
}

Uint32 sdlFlagsForStyle(DWORD style)
{
    // Windows start hidden whatever the style says; ShowWindow reveals them once the procedure has
    // handled its creation messages.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if ((style & WS_POPUP) || !(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    return flags;
}

// Applies to an existing window the same frame rules that sdlFlagsForStyle uses at creation;
// change the two together.
void applyStyle(HWND hwnd)
{
    bool bordered = !(hwnd->style & WS_POPUP) && (hwnd->style & WS_CAPTION);
    SDL_SetWindowBordered(hwnd->sdlWindow, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(hwnd->sdlWindow, (hwnd->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Keeps SDL's state, the visible flag and the WS_VISIBLE bit in step, so visibility should be
// changed only through here.
void setShown(HWND hwnd, bool shown)
{
    if (shown)
        SDL_ShowWindow(hwnd->sdlWindow);
    else
        SDL_HideWindow(hwnd->sdlWindow);
    hwnd->visible = shown;
    if (shown)
        hwnd->style |= WS_VISIBLE;
    else
        hwnd->style &= ~WS_VISIBLE;
}

// The committed text of the window's input method, one WM_IME_CHAR per
// character: a lead byte of the ANSI code page and the byte after it are one
// double-byte character.
void sendImeChars(HWND hwnd)
{
    HIMC context = hwnd->defaultContext;
    // The first call, with no buffer, asks only for the length in bytes; zero or a negative result
    // means there is nothing to send.
    LONG length = ImmGetCompositionStringA(context, GCS_RESULTSTR, nullptr, 0);
    if (length <= 0)
        return;
    std::string text(static_cast<std::size_t>(length), '\0');
    length = ImmGetCompositionStringA(context, GCS_RESULTSTR, &text[0], static_cast<DWORD>(text.size()));
    // The second call may return less than the first or an error, so the text is cut to what was
    // really delivered.
    text.resize(static_cast<std::size_t>(std::max<LONG>(length, 0)));
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        WPARAM code = c;
        // A two-byte character is packed lead byte first and the index skips its second byte: 0x88
        // followed by 0x9F is sent once as 0x889F.
        if (Win32Shim_CharSize(text, i) == 2)
            code = (static_cast<WPARAM>(c) << 8) | static_cast<unsigned char>(text[++i]);
        SendMessageA(hwnd, WM_IME_CHAR, code, 1);
        // The procedure may destroy the window while handling a character; the rest of the text is
        // then dropped.
        if (!WindowRegistry::instance().isOwnWindow(hwnd))
            return;
    }
}

}  // namespace

void Win32Shim_SyncGeometry(HWND hwnd)
{
    WindowRegistry& registry = WindowRegistry::instance();
    if (!registry.isOwnWindow(hwnd))
        return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
    SDL_GetWindowSize(hwnd->sdlWindow, &width, &height);
    // The new position is recorded before it is delivered, so a handler that calls back into this
    // function finds no difference and isn't told the same move twice.
    if (x != hwnd->x || y != hwnd->y) {
        hwnd->x = x;
        hwnd->y = y;
        deliver(hwnd, WM_MOVE, 0, MAKELONG(x, y));
    }
    // The procedure may have destroyed the window while handling WM_MOVE.
    if (!registry.isOwnWindow(hwnd) || hwnd->minimized)
        return;
    if (width != hwnd->width || height != hwnd->height) {
        hwnd->width = width;
        hwnd->height = height;
        // Width goes in the low word and height in the high word: 640 by 480 becomes 0x01E00280.
        deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
    }
}

void Win32Shim_SetMinimized(HWND hwnd, bool minimized)
{
    // A repeated report of the same state sends nothing, so both ShowWindow and a later notice of
    // the same change may call this.
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || hwnd->minimized == minimized)
        return;
    hwnd->minimized = minimized;
    if (minimized) {
        deliver(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    }
    // Storing the current size before the message keeps a following Win32Shim_SyncGeometry from
    // sending the same WM_SIZE again.
    SDL_GetWindowSize(hwnd->sdlWindow, &hwnd->width, &hwnd->height);
    deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(hwnd->width, hwnd->height));
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    // Classes are found by name only, so integer atoms are refused here and in the other class
    // calls. A name already registered also returns 0 and leaves the first class unchanged.
    if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
        !windowClass->lpfnWndProc)
        return 0;
    auto& classes = WindowRegistry::instance().classes;
    if (classes.count(windowClass->lpszClassName))
        return 0;
    WNDCLASSEXA copy = *windowClass;
    // Map entries stay where they are when others are added or removed, so a pointer to the key's
    // text is valid as long as the class is registered.
    auto it = classes.emplace(windowClass->lpszClassName, copy).first;
    // The stored copy must not point at the caller's name buffer.
    it->second.lpszClassName = it->first.c_str();
    it->second.lpszMenuName = nullptr;
    return static_cast<ATOM>(classes.size());
}

// Windows already made from the class keep working, because CreateWindowExA copies the procedure
// and cursor into each record.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    if (!className || IS_INTRESOURCE(className))
        return FALSE;
    return WindowRegistry::instance().classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowRegistry& registry = WindowRegistry::instance();
    if (!className || IS_INTRESOURCE(className))
        return nullptr;
    auto cls = registry.classes.find(className);
    if (cls == registry.classes.end() || !registry.ensureVideo())
        return nullptr;

    std::string title = windowName ? windowName : "";
    Uint32 flags = sdlFlagsForStyle(style);
    // SDL gets at least one pixel each way, while the CREATESTRUCTA below still carries the size
    // the caller asked for.
    int w = std::max(width, 1);
    int h = std::max(height, 1);
    // The device layer draws with GL into this window; without a GL driver
    // the window is still made so that the rest of the program can run.
    SDL_Window* window = SDL_CreateWindow(Win32Shim_AnsiToUtf8(title).c_str(), x, y, w, h, flags | SDL_WINDOW_OPENGL);
    if (!window)
        window = SDL_CreateWindow(Win32Shim_AnsiToUtf8(title).c_str(), x, y, w, h, flags);
    if (!window)
        return nullptr;

    HWND hwnd = new HWND__();
    hwnd->sdlWindow = window;
    hwnd->wndProc = cls->second.lpfnWndProc;
    // The bit is left out until setShown really shows the window.
    hwnd->style = style & ~WS_VISIBLE;
    hwnd->title = title;
    hwnd->classCursor = cls->second.hCursor;
    // SDL or the window manager may not have granted the requested geometry, so the record starts
    // from what SDL reports.
    SDL_GetWindowPosition(window, &hwnd->x, &hwnd->y);
    SDL_GetWindowSize(window, &hwnd->width, &hwnd->height);
    // Registration must come before WM_CREATE, since deliver ignores handles the registry doesn't
    // know.
    registry.add(hwnd);
    X11WindowWatch::instance().watch(hwnd);
    hwnd->defaultContext = Win32Shim_CreateInputContext(hwnd);
    hwnd->context = hwnd->defaultContext;

    // This structure lives on the stack, so the procedure may use the pointer only while it
    // handles WM_CREATE.
    CREATESTRUCTA create = {};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // A result of -1 refuses the window, which still receives WM_DESTROY on its way out.
    if (deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // SDL has no drag-start message to ask at, so the tracking limits are
    // asked for once, now that the procedure knows its window.
    MINMAXINFO limits = {};
    deliver(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // Also catches a window destroyed during WM_CREATE, as the delivery above then did nothing.
    if (!registry.isOwnWindow(hwnd))
        return nullptr;
    // Limits left at zero set no minimum; if only one is given, the other becomes 1, so 320 by 0
    // turns into 320 by 1.
    if (limits.ptMinTrackSize.x > 0 || limits.ptMinTrackSize.y > 0)
        SDL_SetWindowMinimumSize(window, std::max<int>(limits.ptMinTrackSize.x, 1),
                                 std::max<int>(limits.ptMinTrackSize.y, 1));
    deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(hwnd->width, hwnd->height));
    deliver(hwnd, WM_MOVE, 0, MAKELONG(hwnd->x, hwnd->y));
    if (!registry.isOwnWindow(hwnd))
        return nullptr;
    // Tests the caller's style, because the record's copy had WS_VISIBLE removed.
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return registry.isOwnWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowRegistry& registry = WindowRegistry::instance();
    if (!registry.isOwnWindow(hwnd))
        return FALSE;
    // Sent while the handle is still registered, so the procedure can use its window one last
    // time.
    deliver(hwnd, WM_DESTROY, 0, 0);
    // The handler may itself have completed the destruction; the cleanup below must not run twice.
    if (!registry.isOwnWindow(hwnd))
        return TRUE;
    registry.remove(hwnd);
    auto& posted = registry.posted;
    // Queued messages hold the bare handle and would otherwise outlive the record it points to.
    posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
    if (registry.activeWindow == hwnd)
        registry.activeWindow = nullptr;
    X11WindowWatch::instance().forget(hwnd);
    SDL_DestroyWindow(hwnd->sdlWindow);
    Win32Shim_DestroyInputContext(hwnd->defaultContext);
    delete hwnd;
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return WindowRegistry::instance().isOwnWindow(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    // The class cursor applies only over the client area; FALSE tells the caller that no cursor
    // was set.
    case WM_SETCURSOR:
        if (WindowRegistry::instance().isOwnWindow(hwnd) && LOWORD(lParam) == HTCLIENT && hwnd->classCursor) {
            SetCursor(hwnd->classCursor);
            return TRUE;
        }
        return FALSE;
    // Committed text goes from here to WM_IME_CHAR and from there to WM_CHAR, each through the
    // window procedure, which can handle either step itself instead of passing it on.
    case WM_IME_COMPOSITION:
        if ((lParam & GCS_RESULTSTR) && WindowRegistry::instance().isOwnWindow(hwnd))
            sendImeChars(hwnd);
        return 0;
    case WM_IME_CHAR: {
        // An ANSI window gets a double-byte character as its two bytes, lead
        // byte first, each with the IME's long parameter.
        BYTE lead = static_cast<BYTE>((wParam >> 8) & 0xFF);
        // 0x889F arrives as WM_CHAR 0x88 and then 0x9F; a single byte such as 0x41 has no lead and
        // is sent once.
        if (lead)
            SendMessageA(hwnd, WM_CHAR, lead, lParam);
        SendMessageA(hwnd, WM_CHAR, static_cast<BYTE>(wParam & 0xFF), lParam);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return deliver(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRegistry& registry = WindowRegistry::instance();
    // A null handle is accepted and queues a message that belongs to no window. Pointers in the
    // parameters are queued as they are, so their targets must live until the message is handled.
    if (hwnd && !registry.isOwnWindow(hwnd))
        return FALSE;
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    registry.posted.push_back(msg);
    return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return 0;
    if (index == GWLP_USERDATA)
        return hwnd->userData;
    if (index == GWL_STYLE)
        return static_cast<LONG_PTR>(hwnd->style);
    // Zero stands for an unsupported index as well as a bad handle or a stored zero.
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return 0;
    // Read before the change, because the previous value is the result; an unsupported index
    // changes nothing and returns 0.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    if (index == GWLP_USERDATA) {
        hwnd->userData = value;
    } else if (index == GWL_STYLE) {
        // WS_VISIBLE follows ShowWindow, not the style word.
        hwnd->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (hwnd->visible ? WS_VISIBLE : 0);
        applyStyle(hwnd);
    }
    return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return FALSE;
    // The title is kept in ANSI form so that GetWindowTextA returns the bytes that were set; only
    // SDL's copy is converted.
    hwnd->title = text ? text : "";
    SDL_SetWindowTitle(hwnd->sdlWindow, Win32Shim_AnsiToUtf8(hwnd->title).c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !text || maxCount <= 0)
        return 0;
    // One place is kept for the terminator, which string::copy doesn't write: "Window" with
    // maxCount 4 gives "Win" and returns 3.
    int n = std::min<int>(static_cast<int>(hwnd->title.size()), maxCount - 1);
    hwnd->title.copy(text, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

// The rectangle is left unchanged, so a client size and the window size made from it are equal.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    // Frames belong to the window manager and lie outside SDL's coordinates.
    return rect ? TRUE : FALSE;
}

int GetSystemMetrics(int index)
{
    // Starts video if needed, so a program can ask for the screen size before it creates a window.
    if ((index != SM_CXSCREEN && index != SM_CYSCREEN) || !WindowRegistry::instance().ensureVideo())
        return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    return index == SM_CXSCREEN ? mode.w : mode.h;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !rect)
        return FALSE;
    int x = 0, y = 0, w = 0, h = 0;
    // Asks SDL rather than the record, which holds only what the procedure was last told. A 640 by
    // 480 window at (100, 50) gives {100, 50, 740, 530}.
    SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
    SDL_GetWindowSize(hwnd->sdlWindow, &w, &h);
    *rect = RECT{x, y, x + w, y + h};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !rect)
        return FALSE;
    int w = 0, h = 0;
    // A minimised window has an empty client area, matching the zero size sent with
    // SIZE_MINIMIZED.
    if (!hwnd->minimized)
        SDL_GetWindowSize(hwnd->sdlWindow, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !point)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
    // SDL's window position is already the client area's corner, so adding it is the whole
    // conversion; ScreenToClient subtracts it.
    point->x += x;
    point->y += y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !point)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
    point->x -= x;
    point->y -= y;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(hwnd->sdlWindow, x, y);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(hwnd->sdlWindow, std::max(width, 1), std::max(height, 1));
    if (flags & SWP_SHOWWINDOW)
        setShown(hwnd, true);
    else if (flags & SWP_HIDEWINDOW)
        setShown(hwnd, false);
    // The insertAfter handle isn't consulted: without SWP_NOZORDER a visible window is simply
    // raised.
    if (!(flags & SWP_NOZORDER) && hwnd->visible)
        SDL_RaiseWindow(hwnd->sdlWindow);
    // Reporting comes last, after all changes are made, and the handle isn't touched again because
    // the procedure may destroy it.
    Win32Shim_SyncGeometry(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // SWP_NOZORDER keeps a plain move from raising the window.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL ShowWindow(HWND hwnd, int command)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return FALSE;
    // The result is the earlier visibility, not success, and is saved now because the messages
    // below may end the window.
    BOOL wasVisible = hwnd->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        setShown(hwnd, false);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        setShown(hwnd, true);
        SDL_MinimizeWindow(hwnd->sdlWindow);
        Win32Shim_SetMinimized(hwnd, true);
        // Returns before the geometry check, so no WM_MOVE is sent for a minimised window's
        // position.
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        setShown(hwnd, true);
        SDL_MaximizeWindow(hwnd->sdlWindow);
        Win32Shim_SetMinimized(hwnd, false);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        setShown(hwnd, true);
        SDL_RestoreWindow(hwnd->sdlWindow);
        Win32Shim_SetMinimized(hwnd, false);
        break;
    default:
        setShown(hwnd, true);
        break;
    }
    Win32Shim_SyncGeometry(hwnd);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    return WindowRegistry::instance().isOwnWindow(hwnd) && hwnd->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    return WindowRegistry::instance().isOwnWindow(hwnd) && hwnd->minimized ? TRUE : FALSE;
}

HWND GetActiveWindow()
{
    return WindowRegistry::instance().activeWindow;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return FALSE;
    // The result is the earlier disabled state: disabling an enabled window returns FALSE even
    // though it worked.
    BOOL wasDisabled = hwnd->enabled ? FALSE : TRUE;
    hwnd->enabled = enable != FALSE;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    // Wrapped windows belong to tests of the lower shims, which never disable them.
    WindowRegistry& registry = WindowRegistry::instance();
    // Uses isLive because isOwnWindow would reject wrapped handles.
    if (!registry.isLive(hwnd))
        return FALSE;
    return hwnd->wrapped || hwnd->enabled ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    // Hidden windows are refused. TRUE means that SDL was asked; the registry's activeWindow isn't
    // changed here.
    if (!WindowRegistry::instance().isOwnWindow(hwnd) || !hwnd->visible)
        return FALSE;
    SDL_RaiseWindow(hwnd->sdlWindow);
    SDL_SetWindowInputFocus(hwnd->sdlWindow);
    return TRUE;
}

// The parent given to CreateWindowExA is only passed on in CREATESTRUCTA and not stored, so there
// is none to return.
HWND GetParent(HWND hwnd)
{
    return nullptr;
}
