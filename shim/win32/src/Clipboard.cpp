#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "X11Display.h"
#include "X11SelectionReader.h"
#include "win32/WinBase.h"
#include "win32/WinUser.h"

namespace {

// What GetClipboardData handed out; the clipboard owns it until it is
// emptied or read again.
struct ClipboardState {
    bool open = false;
    HGLOBAL lastRead = nullptr;
    // The X window SDL holds the clipboard with since our last write. SDL
    // answers for it only while its events are pumped, so a read of our own
    // text stays with SDL, which takes it without asking the server.
    Window sdlOwner = None;
    std::unique_ptr<X11SelectionReader> reader;
    // The bytes the program set, and the UTF-8 text they went out as: a text
    // with bytes the code page cannot read (a character cut in half) goes out
    // with replacements, and comes back as set while it is still ours.
    std::string ownAnsi;
    std::string ownUtf8;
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

// How long another program may take over each step of handing its text
// over. SDL gives it one second and then takes the clipboard over with an
// empty text, which wipes the other program's clipboard.
constexpr std::chrono::seconds kOwnerPatience{5};

Atom clipboardAtom(Display* display)
{
    static Atom atom = XInternAtom(display, "CLIPBOARD", False);
    return atom;
}

void noteSdlOwner()
{
    Display* display = Win32Shim_X11Display();
    if (!display)
        return;
    // SDL's claim may still sit in its own connection's buffer: a round trip
    // there makes sure the server has it before ours asks who the owner is.
    for (HWND hwnd : WindowRegistry::instance().all()) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!hwnd->wrapped && hwnd->sdlWindow && SDL_GetWindowWMInfo(hwnd->sdlWindow, &info) &&
            info.subsystem == SDL_SYSWM_X11) {
            XSync(info.info.x11.display, False);
            break;
        }
    }
    clipboard().sdlOwner = XGetSelectionOwner(display, clipboardAtom(display));
}

// The reader for the clipboard when another X program holds it; null when
// SDL reads it without waiting (no X11, no owner, or our own text).
X11SelectionReader* foreignOwnerReader()
{
    Display* display = Win32Shim_X11Display();
    if (!display)
        return nullptr;
    ClipboardState& state = clipboard();
    Window owner = XGetSelectionOwner(display, clipboardAtom(display));
    if (owner == None || owner == state.sdlOwner)
        return nullptr;
    if (!state.reader)
        state.reader = std::make_unique<X11SelectionReader>(display);
    return state.reader.get();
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
    ClipboardState& state = clipboard();
    state.ownAnsi.clear();
    state.ownUtf8.clear();
    if (SDL_SetClipboardText("") != 0)
        return FALSE;
    noteSdlOwner();
    return TRUE;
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
    std::string utf8 = Win32Shim_AnsiToUtf8(ansi);
    if (SDL_SetClipboardText(utf8.c_str()) != 0)
        return nullptr;
    noteSdlOwner();
    ClipboardState& state = clipboard();
    state.ownAnsi = std::move(ansi);
    state.ownUtf8 = std::move(utf8);
    // The clipboard took the text; the block is its to free.
    GlobalFree(data);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (!clipboard().open || format != CF_TEXT)
        return nullptr;
    std::string utf8;
    bool ours = false;
    if (X11SelectionReader* reader = foreignOwnerReader()) {
        std::optional<std::string> text = reader->readText(clipboardAtom(Win32Shim_X11Display()), kOwnerPatience);
        if (!text || text->empty())
            return nullptr;
        utf8 = std::move(*text);
    } else {
        if (!SDL_HasClipboardText())
            return nullptr;
        char* text = SDL_GetClipboardText();
        if (!text)
            return nullptr;
        utf8 = text;
        SDL_free(text);
        ours = true;
    }
    // No other program took the clipboard since our text went out, and it
    // still reads as that text: the bytes set come back unchanged.
    const ClipboardState& state = clipboard();
    std::string ansi =
        ours && !state.ownUtf8.empty() && utf8 == state.ownUtf8 ? state.ownAnsi : Win32Shim_Utf8ToAnsi(utf8);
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
    if (format != CF_TEXT || !SDL_WasInit(SDL_INIT_VIDEO))
        return FALSE;
    // Asking another program which formats it has waits on it as a read
    // does; that it holds the clipboard is taken as a yes.
    if (foreignOwnerReader())
        return TRUE;
    return SDL_HasClipboardText() ? TRUE : FALSE;
}
