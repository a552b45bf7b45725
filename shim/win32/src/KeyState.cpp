/*
 * Tells whether a key is held at the moment of the call. With an X11 display the virtual key is
 * mapped to one or two keysyms and looked up in the server's own key map, which also covers keys
 * pressed while another program has the focus; otherwise SDL's keyboard state is asked. Keys
 * without a mapping count as not held, and so does every key while SDL's video is not initialised.
 */
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "VirtualKeys.h"
#include "X11Display.h"
#include "win32/WinUser.h"

namespace {

// The top bit makes the short negative, so both a sign test and a mask of 0x8000 see a held key.
constexpr short kDown = static_cast<short>(0x8000);

struct KeySymPair {
    int virtualKey;
    KeySym first;
    KeySym second;
};

const KeySymPair kNamedKeySyms[] = {
    {VK_BACK, XK_BackSpace, NoSymbol},
    {VK_TAB, XK_Tab, NoSymbol},
    {VK_RETURN, XK_Return, XK_KP_Enter},
    {VK_SHIFT, XK_Shift_L, XK_Shift_R},
    {VK_CONTROL, XK_Control_L, XK_Control_R},
    {VK_MENU, XK_Alt_L, XK_Alt_R},
    {VK_ESCAPE, XK_Escape, NoSymbol},
    {VK_SPACE, XK_space, NoSymbol},
    {VK_PRIOR, XK_Prior, NoSymbol},
    {VK_NEXT, XK_Next, NoSymbol},
    {VK_END, XK_End, NoSymbol},
    {VK_HOME, XK_Home, NoSymbol},
    {VK_LEFT, XK_Left, NoSymbol},
    {VK_UP, XK_Up, NoSymbol},
    {VK_RIGHT, XK_Right, NoSymbol},
    {VK_DOWN, XK_Down, NoSymbol},
    {VK_INSERT, XK_Insert, NoSymbol},
    {VK_DELETE, XK_Delete, NoSymbol},
};

bool keySymsFor(int virtualKey, KeySym& first, KeySym& second)
{
    second = NoSymbol;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // X names a letter key by its lower-case keysym: 'C' is 67 - 65 = 2 past XK_a, which is
        // XK_c.
        first = XK_a + (virtualKey - 'A');
        return true;
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        first = XK_0 + (virtualKey - '0');
        return true;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) {
        first = XK_F1 + (virtualKey - VK_F1);
        return true;
    }
    for (const KeySymPair& pair : kNamedKeySyms) {
        if (pair.virtualKey == virtualKey) {
            first = pair.first;
            second = pair.second;
            return true;
        }
    }
    return false;
}

bool held(Display* display, const char keys[32], KeySym sym)
{
    if (sym == NoSymbol)
        return false;
    KeyCode code = XKeysymToKeycode(display, sym);
    // The map has one bit for each keycode: code 38 is byte 4, bit 6. Code 0 means that no key
    // carries the keysym.
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace

short GetAsyncKeyState(int virtualKey)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    if (Display* display = Win32Shim_X11Display()) {
        KeySym first = NoSymbol, second = NoSymbol;
        if (!keySymsFor(virtualKey, first, second))
            return 0;
        char keys[32] = {};
        XQueryKeymap(display, keys);
        return held(display, keys, first) || held(display, keys, second) ? kDown : 0;
    }
    // Other video drivers: SDL's view, which only covers keys typed into a
    // window of the program.
    SDL_Scancode scancode = Win32Shim_ScancodeForVirtualKey(virtualKey);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // SDL sets count to the array's length, which bounds the index.
    if (!state || scancode >= count || !state[scancode])
        return 0;
    return kDown;
}
