#include <SDL.h>

#include <algorithm>

#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "win32/Imm.h"

struct HIMC__ {
    HWND owner = nullptr;
};

HIMC Win32Shim_CreateInputContext(HWND owner)
{
    HIMC context = new HIMC__();
    context->owner = owner;
    return context;
}

void Win32Shim_DestroyInputContext(HIMC context)
{
    delete context;
}

HIMC ImmGetContext(HWND hwnd)
{
    return WindowRegistry::instance().isOwnWindow(hwnd) ? hwnd->context : nullptr;
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context)
{
    return WindowRegistry::instance().isOwnWindow(hwnd) && context ? TRUE : FALSE;
}

HIMC ImmAssociateContext(HWND hwnd, HIMC context)
{
    if (!WindowRegistry::instance().isOwnWindow(hwnd))
        return nullptr;
    HIMC previous = hwnd->context;
    // Only the window's own context can be attached: it dies with the window.
    hwnd->context = (context == hwnd->defaultContext) ? context : nullptr;
    return previous;
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form)
{
    if (!context || !form || !WindowRegistry::instance().isOwnWindow(context->owner))
        return FALSE;
    if (form->dwStyle & CFS_POINT) {
        SDL_Rect rect = {form->ptCurrentPos.x, form->ptCurrentPos.y, 1, 1};
        SDL_SetTextInputRect(&rect);
    }
    return TRUE;
}
