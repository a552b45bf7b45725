#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "WindowRegistry.h"
#include "X11Display.h"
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

uint32_t readU32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t readU16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A decoded image always gives a handle: video drivers without cursor
// support (headless ones) still load the file, they just cannot show it.
HCURSOR wrap(SDL_Cursor* cursor)
{
    HCURSOR handle = new HCURSOR__();
    handle->cursor = cursor;
    return handle;
}

HCURSOR cursorFromPixels(std::vector<uint32_t>& argb, int width, int height, int hotX, int hotY)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    return wrap(cursor);
}

// One device-independent bitmap of an icon directory: the colour rows and
// then the transparency mask, both bottom-up, height counting both.
HCURSOR cursorFromDib(const std::vector<uint8_t>& file, size_t at, size_t size, int hotX, int hotY)
{
    if (size < 40 || at + size > file.size())
        return nullptr;
    uint32_t headerSize = readU32(file, at);
    int32_t width = static_cast<int32_t>(readU32(file, at + 4));
    int32_t doubledHeight = static_cast<int32_t>(readU32(file, at + 8));
    uint16_t bpp = readU16(file, at + 14);
    uint32_t compression = readU32(file, at + 16);
    uint32_t colorsUsed = readU32(file, at + 32);
    int32_t height = doubledHeight / 2;
    if (headerSize < 40 || headerSize > size || compression != 0 || width <= 0 || width > 256 || height <= 0 ||
        height > 256 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    size_t paletteCount = bpp <= 8 ? (colorsUsed ? colorsUsed : (1u << bpp)) : 0;
    if (paletteCount > 256)
        return nullptr;
    size_t palette = at + headerSize;
    size_t colorRows = palette + paletteCount * 4;
    size_t colorStride = ((size_t(width) * bpp + 31) / 32) * 4;
    size_t maskRows = colorRows + colorStride * size_t(height);
    size_t maskStride = ((size_t(width) + 31) / 32) * 4;
    bool hasMask = maskRows + maskStride * size_t(height) <= at + size;
    if (maskRows > at + size)
        return nullptr;

    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    bool anyAlpha = false;
    for (int32_t row = 0; row < height; ++row) {
        size_t src = colorRows + size_t(height - 1 - row) * colorStride;
        for (int32_t col = 0; col < width; ++col) {
            uint32_t pixel = 0;
            if (bpp == 32) {
                pixel = readU32(file, src + size_t(col) * 4);
                anyAlpha = anyAlpha || (pixel >> 24) != 0;
            } else if (bpp == 24) {
                size_t p = src + size_t(col) * 3;
                pixel = uint32_t(file[p]) | (uint32_t(file[p + 1]) << 8) | (uint32_t(file[p + 2]) << 16);
            } else {
                size_t bit = size_t(col) * bpp;
                unsigned index = (file[src + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < paletteCount)
                    pixel = readU32(file, palette + index * 4) & 0xFFFFFFu;
            }
            argb[size_t(row) * size_t(width) + size_t(col)] = pixel;
        }
    }
    if (!anyAlpha) {
        for (int32_t row = 0; row < height; ++row) {
            size_t src = maskRows + size_t(height - 1 - row) * maskStride;
            for (int32_t col = 0; col < width; ++col) {
                bool transparent = hasMask && ((file[src + size_t(col) / 8] >> (7 - col % 8)) & 1);
                uint32_t& pixel = argb[size_t(row) * size_t(width) + size_t(col)];
                pixel = (pixel & 0xFFFFFFu) | (transparent ? 0u : 0xFF000000u);
            }
        }
    }
    return cursorFromPixels(argb, width, height, hotX, hotY);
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
    std::ifstream in(Win32Shim_NativePath(fileName), std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        SDL_Surface* surface = SDL_LoadBMP_RW(rw, 1);
        if (!surface)
            return nullptr;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, 0, 0);
        SDL_FreeSurface(surface);
        return wrap(cursor);
    }
    // Icon directory: reserved 0, type 2 (cursor) or 1 (icon), entry count,
    // then 16-byte entries; the first entry is used.
    if (file.size() < 22 || readU16(file, 0) != 0 || (readU16(file, 2) != 1 && readU16(file, 2) != 2) ||
        readU16(file, 4) == 0)
        return nullptr;
    bool isCursor = readU16(file, 2) == 2;
    int hotX = isCursor ? readU16(file, 10) : 0;
    int hotY = isCursor ? readU16(file, 12) : 0;
    uint32_t size = readU32(file, 14);
    uint32_t offset = readU32(file, 18);
    if (offset >= file.size() || size > file.size() - offset)
        return nullptr;
    if (size >= 8 && std::memcmp(&file[offset], "\x89PNG", 4) == 0) {
        std::fprintf(stderr, "LoadCursorFromFile: PNG-compressed cursor images are not supported: %s\n", fileName);
        return nullptr;
    }
    return cursorFromDib(file, offset, size, hotX, hotY);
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
        SDL_Rect area = {rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
        SDL_SetWindowMouseRect(hwnd->sdlWindow, &area);
    }
    return TRUE;
}

HBRUSH GetStockObject(int object)
{
    static HBRUSH__ black{BLACK_BRUSH};
    return object == BLACK_BRUSH ? &black : nullptr;
}
