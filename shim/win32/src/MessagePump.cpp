/*
 * Turns SDL events into queued window messages and hands them out one at a time. PeekMessageA
 * looks through the posted messages first, then at the interrupt flag, and only then polls one SDL
 * event, which translate passes on by its type; the loop repeats until a message fits or SDL has
 * nothing left. TranslateMessage puts a character at the front of the queue for a few control
 * keys, and DispatchMessageA sends a message to its window. The queue and the active window live
 * in the WindowRegistry singleton.
 */
#include <SDL.h>

#include "InterruptWatch.h"
#include "VirtualKeys.h"
#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "X11WindowWatch.h"
#include "win32/WinUser.h"

namespace {

// Typed characters carry a repeat count of 1 and a scan code; only input
// method results arrive with a long parameter of exactly 1.
constexpr LPARAM kTypedCharParam = 1 | (0x1E << 16);

void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageA(hwnd, message, wParam, lParam);
}

// The window that takes keyboard input; null while it is disabled.
HWND windowFor(Uint32 windowId)
{
    HWND hwnd = WindowRegistry::instance().fromSDL(windowId);
    // An event whose window is not found goes to the active window.
    if (!hwnd)
        hwnd = WindowRegistry::instance().activeWindow;
    return hwnd && hwnd->enabled ? hwnd : nullptr;
}

void translateWindowEvent(const SDL_WindowEvent& event)
{
    WindowRegistry& registry = WindowRegistry::instance();
    HWND hwnd = registry.fromSDL(event.windowID);
    if (!hwnd)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Win32Shim_SyncGeometry(hwnd);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        Win32Shim_SetMinimized(hwnd, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        Win32Shim_SetMinimized(hwnd, false);
        Win32Shim_SyncGeometry(hwnd);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        registry.activeWindow = hwnd;
        post(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Another window may have gained the focus before this loss is handled; it must stay the
        // active one.
        if (registry.activeWindow == hwnd)
            registry.activeWindow = nullptr;
        // Comes before the post below, so that the end of an open composition is posted ahead of
        // the deactivation.
        Win32Shim_ImeFocusLost(hwnd);
        post(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void translateKey(const SDL_KeyboardEvent& event)
{
    HWND hwnd = windowFor(event.windowID);
    if (!hwnd)
        return;
    int vk = Win32Shim_VirtualKeyForScancode(event.keysym.scancode);
    if (!vk)
        return;
    bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    // Alt is tested by key as well, since its own release can arrive with the modifier already
    // cleared.
    bool system = alt || vk == VK_F10 || vk == VK_MENU;
    // Bit 0 is a repeat count of 1, bits 16 to 23 hold SDL's scancode, bit 29 Alt, bit 30 that the
    // key was down before, bit 31 a release. SDL's scancode 4 gives 0x00040001 when first pressed,
    // and 0xC0040001 in the low 32 bits when released.
    LPARAM lParam = 1 | (static_cast<LPARAM>(event.keysym.scancode & 0xff) << 16);
    if (alt)
        lParam |= LPARAM(1) << 29;
    UINT message;
    if (event.type == SDL_KEYDOWN) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
        if (event.repeat)
            lParam |= LPARAM(1) << 30;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
        lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    }
    post(hwnd, message, static_cast<WPARAM>(vk), lParam);
    // Ctrl with a letter types its control character (Ctrl+A is 1, Ctrl+Z
    // 26), which the desktop reports as no text at all.
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    // Testing for WM_KEYDOWN leaves out releases, and Ctrl together with Alt, which is a system
    // key.
    if (message == WM_KEYDOWN && ctrl && vk >= 'A' && vk <= 'Z')
        post(hwnd, WM_CHAR, static_cast<WPARAM>(vk - 'A' + 1), kTypedCharParam);
}

void translateText(const SDL_TextInputEvent& event)
{
    HWND hwnd = windowFor(event.windowID);
    if (!hwnd)
        return;
    std::string ansi = Win32Shim_Utf8ToAnsi(event.text);
    // The input method's text comes through its own messages; what is left
    // are typed characters, and without a context only plain ones.
    if (Win32Shim_ImeResult(hwnd, ansi))
        return;
    for (unsigned char c : ansi) {
        if (c < 0x80)
            post(hwnd, WM_CHAR, c, kTypedCharParam);
    }
}

void translateEditing(const SDL_TextEditingEvent& event)
{
    HWND hwnd = windowFor(event.windowID);
    if (hwnd)
        Win32Shim_ImeEditing(hwnd, event.text, event.start);
}

// An interrupt or the session ending asks every window to close.
void closeEveryWindow()
{
    for (HWND hwnd : WindowRegistry::instance().all()) {
        // The SDL window of a wrapped handle belongs to whoever wrapped it, so it is not asked to
        // close.
        if (!hwnd->wrapped)
            post(hwnd, WM_CLOSE, 0, 0);
    }
}

void translate(const SDL_Event& event)
{
    WindowRegistry& registry = WindowRegistry::instance();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event.key);
        break;
    case SDL_TEXTINPUT:
        translateText(event.text);
        break;
    case SDL_TEXTEDITING:
        translateEditing(event.edit);
        break;
    case SDL_MOUSEMOTION:
        // Looked up directly, not through windowFor: there is no test here for a disabled window.
        if (HWND hwnd = registry.fromSDL(event.motion.windowID))
            post(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELONG(HTCLIENT, WM_MOUSEMOVE));
        break;
    case SDL_QUIT:
        closeEveryWindow();
        break;
    case SDL_SYSWMEVENT:
        X11WindowWatch::instance().takeEvent(event);
        break;
    default:
        break;
    }
}

bool matches(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && msg.hwnd != hwnd)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    // Both ends count: WM_CHAR as minimum and maximum lets only WM_CHAR through.
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    WindowRegistry& registry = WindowRegistry::instance();
    for (;;) {
        auto& posted = registry.posted;
        for (auto it = posted.begin(); it != posted.end(); ++it) {
            if (matches(*it, hwnd, filterMin, filterMax)) {
                *msg = *it;
                // The message is copied out before the erase, which ends its life in the queue.
                // The composition text moves on only with a removal: after a mere peek the same
                // message is still to come, and its update with it.
                if (removeFlags & PM_REMOVE) {
                    posted.erase(it);
                    Win32Shim_ImeMessageTaken(*msg);
                }
                return TRUE;
            }
        }
        // take clears the flag, so the windows are asked once. The queue is then searched again
        // before SDL is polled.
        if (InterruptWatch::take()) {
            closeEveryWindow();
            continue;
        }
        SDL_Event event;
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_PollEvent(&event))
            return FALSE;
        translate(event);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE: {
        // The four key codes equal their control characters (8, 9, 13 and 27), so wParam can stay
        // as it is.
        MSG ch = *msg;
        ch.message = WM_CHAR;
        // The character comes before anything queued after its key.
        WindowRegistry::instance().posted.push_front(ch);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
