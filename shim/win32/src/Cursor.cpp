#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "WindowRegistry.h"
#include "X11Display.h"
#include "win32/CursorFile.h"
#include "win32/Io.h"
#include "win32/WinUser.h"

struct HCURSOR__ {
    SDL_Cursor* cursor = nullptr;
    // The system arrow is shared and never destroyed.
    bool shared = false;
};

struct HBRUSH__ {
    int stockIndex = 0;
};

namespace {

HCURSOR gCurrentCursor = nullptr;
int gCursorDisplayCount = 0;

int toInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// A decoded image always gives a handle: video drivers without cursor
// support (headless ones) still load the file, they just cannot show it.
HCURSOR wrap(SDL_Cursor* cursor)
{
    HCURSOR handle = new HCURSOR__();
    handle->cursor = cursor;
    return handle;
}

HCURSOR cursorFromPixels(CursorFile::Picture& picture)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture.argb.data(), picture.width, picture.height, 32,
                                                              picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture.hotX, picture.hotY);
    SDL_FreeSurface(surface);
    return wrap(cursor);
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // No resources are linked into the program: windows keep the default icon.
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    static HCURSOR__ arrow;
    if (instance || name != IDC_ARROW || !WindowRegistry::instance().ensureVideo())
        return nullptr;
    if (!arrow.cursor) {
        arrow.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        arrow.shared = true;
    }
    return arrow.cursor ? &arrow : nullptr;
}

HCURSOR LoadCursorFromFileA(LPCSTR fileName)
{
    if (!fileName || !WindowRegistry::instance().ensureVideo())
        return nullptr;
    std::vector<uint8_t> file;
    if (!CursorFile::read(Win32Shim_NativePath(fileName), file))
        return nullptr;
    CursorFile::Picture picture;
    switch (CursorFile::decode(file.data(), file.size(), picture)) {
    case CursorFile::Result::Decoded:
        return cursorFromPixels(picture);
    case CursorFile::Result::PngImage:
        std::fprintf(stderr, "LoadCursorFromFile: PNG-compressed cursor images are not supported: %s\n", fileName);
        return nullptr;
    case CursorFile::Result::Refused:
        break;
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = gCurrentCursor;
    gCurrentCursor = cursor;
    if (cursor && cursor->cursor)
        SDL_SetCursor(cursor->cursor);
    return previous;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    if (!cursor)
        return FALSE;
    if (cursor->shared)
        return TRUE;
    if (gCurrentCursor == cursor)
        gCurrentCursor = nullptr;
    SDL_FreeCursor(cursor->cursor);
    delete cursor;
    return TRUE;
}

int ShowCursor(BOOL show)
{
    gCursorDisplayCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(gCursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return gCursorDisplayCount;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    int x = 0, y = 0;
    if (Display* display = Win32Shim_X11Display()) {
        // Asked of the server: SDL's global state can lag behind pointer
        // moves made by other clients.
        Window root = DefaultRootWindow(display), rootReturn = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, root, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask);
    } else if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_GetGlobalMouseState(&x, &y);
    }
    *point = POINT{x, y};
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    // The confinement is global on Windows; SDL confines per window, so
    // every window gets the same screen rectangle in its own coordinates.
    for (HWND hwnd : WindowRegistry::instance().all()) {
        if (hwnd->wrapped || !hwnd->sdlWindow)
            continue;
        if (!rect) {
            SDL_SetWindowMouseRect(hwnd->sdlWindow, nullptr);
            continue;
        }
        int x = 0, y = 0;
        SDL_GetWindowPosition(hwnd->sdlWindow, &x, &y);
        // Any LONG edges may come in: the differences are taken wide and
        // held to the int range SDL takes.
        SDL_Rect area = {toInt(int64_t(rect->left) - x), toInt(int64_t(rect->top) - y),
                         toInt(int64_t(rect->right) - rect->left), toInt(int64_t(rect->bottom) - rect->top)};
        SDL_SetWindowMouseRect(hwnd->sdlWindow, &area);
    }
    return TRUE;
}

HBRUSH GetStockObject(int object)
{
    static HBRUSH__ black{BLACK_BRUSH};
    return object == BLACK_BRUSH ? &black : nullptr;
}
