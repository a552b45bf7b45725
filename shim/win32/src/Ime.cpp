#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "win32/Imm.h"

namespace {

// What one WM_IME_COMPOSITION carries; applied when the message is taken
// from the queue, so a reader sees the text of the message it handles even
// when later SDL events were translated before it.
struct ImeUpdate {
    DWORD parts = 0;
    std::string text;
    LONG cursor = 0;
};

// Byte length in the ANSI code page of the first `characters` characters of
// a UTF-8 text.
LONG ansiOffset(const std::string& utf8, int characters)
{
    std::size_t end = 0;
    for (int seen = 0; end < utf8.size() && seen < characters; ++seen) {
        ++end;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
    }
    return static_cast<LONG>(Win32Shim_Utf8ToAnsi(utf8.substr(0, end)).size());
}

void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageA(hwnd, message, wParam, lParam);
}

}  // namespace

struct HIMC__ {
    HWND owner = nullptr;
    bool composing = false;
    std::deque<ImeUpdate> pending;
    std::string composition;
    LONG cursor = 0;
    std::string result;
};

namespace {

// The composition empties and ends without a result.
void dropComposition(HWND hwnd, HIMC context)
{
    context->composing = false;
    context->pending.push_back(ImeUpdate{GCS_COMPSTR | GCS_CURSORPOS, std::string(), 0});
    post(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    post(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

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

void Win32Shim_ImeEditing(HWND hwnd, const std::string& utf8, int cursorCharacters)
{
    HIMC context = hwnd->context;
    if (!context)
        return;
    if (utf8.empty()) {
        // The input method dropped its composition without a result.
        if (context->composing)
            dropComposition(hwnd, context);
        return;
    }
    if (!context->composing) {
        context->composing = true;
        post(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    ImeUpdate update{GCS_COMPSTR | GCS_CURSORPOS, Win32Shim_Utf8ToAnsi(utf8), ansiOffset(utf8, cursorCharacters)};
    context->pending.push_back(update);
    post(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
}

bool Win32Shim_ImeResult(HWND hwnd, const std::string& ansi)
{
    HIMC context = hwnd->context;
    if (!context)
        return false;
    bool plain =
        std::all_of(ansi.begin(), ansi.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    // Plain keys typed with no composition open are ordinary characters.
    if (plain && !context->composing)
        return false;
    // A commit with no composition open (the input method kept its own
    // across a switch of the context, or commits at once) still comes
    // between a start and an end, as every result does.
    if (!context->composing)
        post(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    context->composing = false;
    context->pending.push_back(ImeUpdate{GCS_RESULTSTR, ansi, 0});
    WPARAM first = ansi.empty() ? 0 : static_cast<unsigned char>(ansi[0]);
    post(hwnd, WM_IME_COMPOSITION, first, GCS_RESULTSTR);
    post(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

void Win32Shim_ImeFocusLost(HWND hwnd)
{
    // Left open, the composition would take the next plain key after the
    // focus comes back as its result.
    HIMC context = hwnd ? hwnd->context : nullptr;
    if (context && context->composing)
        dropComposition(hwnd, context);
}

void Win32Shim_ImeMessageTaken(const MSG& msg)
{
    if (msg.message != WM_IME_COMPOSITION || !WindowRegistry::instance().isOwnWindow(msg.hwnd))
        return;
    HIMC context = msg.hwnd->defaultContext;
    if (!context || context->pending.empty())
        return;
    ImeUpdate update = std::move(context->pending.front());
    context->pending.pop_front();
    if (update.parts & GCS_RESULTSTR) {
        context->result = std::move(update.text);
        context->composition.clear();
        context->cursor = 0;
    } else {
        context->composition = std::move(update.text);
        context->cursor = update.cursor;
    }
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
    if (previous && !hwnd->context && previous->composing) {
        // Switched off in the middle of a composition: the input method's
        // own is dropped too, so nothing of it is committed later.
        previous->composing = false;
        previous->pending.clear();
        previous->composition.clear();
        previous->cursor = 0;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_ClearComposition();
        post(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    }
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

LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD bufferLength)
{
    if (!context || !WindowRegistry::instance().isOwnWindow(context->owner))
        return IMM_ERROR_GENERAL;
    if (index == GCS_CURSORPOS)
        return context->cursor;
    const std::string* text = nullptr;
    if (index == GCS_COMPSTR)
        text = &context->composition;
    else if (index == GCS_RESULTSTR)
        text = &context->result;
    else
        return IMM_ERROR_GENERAL;
    if (bufferLength == 0)
        return static_cast<LONG>(text->size());
    if (!buffer)
        return IMM_ERROR_GENERAL;
    std::size_t n = std::min<std::size_t>(bufferLength, text->size());
    std::memcpy(buffer, text->data(), n);
    return static_cast<LONG>(n);
}
