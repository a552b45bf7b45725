/*
 * Translates key codes both ways between Win32 and SDL. Letters, digits 1 to 9 and F1 to F12 run
 * consecutively in both sets, so an offset converts them; the remaining named keys go through one
 * table that both functions search. The two directions are not exact inverses, because either
 * Shift, Ctrl or Alt key yields the same generic code, which maps back to the left key.
 */
#include "VirtualKeys.h"

#include "win32/WinUser.h"

namespace {

struct KeyPair {
    int virtualKey;
    SDL_Scancode scancode;
};

// Searched linearly in both directions, so a new pair works both ways at once; each code and each
// scan code should appear only once, since the first match wins.
const KeyPair kNamedKeys[] = {
    {VK_BACK, SDL_SCANCODE_BACKSPACE}, {VK_TAB, SDL_SCANCODE_TAB},       {VK_RETURN, SDL_SCANCODE_RETURN},
    {VK_SHIFT, SDL_SCANCODE_LSHIFT},   {VK_CONTROL, SDL_SCANCODE_LCTRL}, {VK_MENU, SDL_SCANCODE_LALT},
    {VK_ESCAPE, SDL_SCANCODE_ESCAPE},  {VK_SPACE, SDL_SCANCODE_SPACE},   {VK_PRIOR, SDL_SCANCODE_PAGEUP},
    {VK_NEXT, SDL_SCANCODE_PAGEDOWN},  {VK_END, SDL_SCANCODE_END},       {VK_HOME, SDL_SCANCODE_HOME},
    {VK_LEFT, SDL_SCANCODE_LEFT},      {VK_UP, SDL_SCANCODE_UP},         {VK_RIGHT, SDL_SCANCODE_RIGHT},
    {VK_DOWN, SDL_SCANCODE_DOWN},      {VK_INSERT, SDL_SCANCODE_INSERT}, {VK_DELETE, SDL_SCANCODE_DELETE},
};

}  // namespace

SDL_Scancode Win32Shim_ScancodeForVirtualKey(int virtualKey)
{
    // For example 'C' is 'A' + 2 and gives SDL_SCANCODE_A + 2, which is SDL_SCANCODE_C.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (virtualKey - 'A'));
    if (virtualKey >= '1' && virtualKey <= '9')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (virtualKey - '1'));
    // SDL places 0 after 9 while ASCII places it before 1, so it can't share the offset above.
    if (virtualKey == '0')
        return SDL_SCANCODE_0;
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (virtualKey - VK_F1));
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.virtualKey == virtualKey)
            return pair.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

int Win32Shim_VirtualKeyForScancode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0)
        return '0';
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    // The table holds only the left-hand modifiers, so the right-hand ones are folded in here.
    if (scancode == SDL_SCANCODE_RSHIFT)
        return VK_SHIFT;
    if (scancode == SDL_SCANCODE_RCTRL)
        return VK_CONTROL;
    if (scancode == SDL_SCANCODE_RALT)
        return VK_MENU;
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.scancode == scancode)
            return pair.virtualKey;
    }
    return 0;
}
