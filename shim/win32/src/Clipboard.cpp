#include <SDL.h>

#include <cstring>
#include <string>

#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "win32/WinBase.h"
#include "win32/WinUser.h"

namespace {

// What GetClipboardData handed out; the clipboard owns it until it is
// emptied or read again.
struct ClipboardState {
    bool open = false;
    HGLOBAL lastRead = nullptr;
};

ClipboardState& clipboard()
{
    static ClipboardState state;
    return state;
}

void dropLastRead()
{
    ClipboardState& state = clipboard();
    if (state.lastRead) {
        GlobalFree(state.lastRead);
        state.lastRead = nullptr;
    }
}

}  // namespace

BOOL OpenClipboard(HWND owner)
{
    ClipboardState& state = clipboard();
    // SDL serves the selection from its own window: video must be up.
    if (state.open || !WindowRegistry::instance().ensureVideo())
        return FALSE;
    state.open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& state = clipboard();
    if (!state.open)
        return FALSE;
    state.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!clipboard().open)
        return FALSE;
    dropLastRead();
    return SDL_SetClipboardText("") == 0 ? TRUE : FALSE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (!clipboard().open || format != CF_TEXT || !data)
        return nullptr;
    const auto* text = static_cast<const char*>(GlobalLock(data));
    SIZE_T size = GlobalSize(data);
    if (!text)
        return nullptr;
    // The text ends at its terminator or at the end of the block.
    std::string ansi(text, strnlen(text, size));
    GlobalUnlock(data);
    if (SDL_SetClipboardText(Win32Shim_AnsiToUtf8(ansi).c_str()) != 0)
        return nullptr;
    // The clipboard took the text; the block is its to free.
    GlobalFree(data);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (!clipboard().open || format != CF_TEXT || !SDL_HasClipboardText())
        return nullptr;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return nullptr;
    std::string ansi = Win32Shim_Utf8ToAnsi(utf8);
    SDL_free(utf8);
    dropLastRead();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1);
    if (!block)
        return nullptr;
    auto* out = static_cast<char*>(GlobalLock(block));
    std::memcpy(out, ansi.c_str(), ansi.size() + 1);
    GlobalUnlock(block);
    clipboard().lastRead = block;
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    return format == CF_TEXT && SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() ? TRUE : FALSE;
}
