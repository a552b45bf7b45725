/*
 * Drives the window, input method and cursor calls and compares the outcome with what a Win32
 * program expects. Most window tests push SDL events, pump the message queue and then look at what
 * recordingProc stored. The records are globals shared by the tests, so they have to be cleared
 * before the step being measured. Calls such as SetWindowPos deliver their messages before they
 * return and need no pump. The cursor tests write small files built byte by byte and load them
 * back.
 */
#include <gtest/gtest.h>

#include "tests/support/SdlEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "win32/Windows.h"

namespace {

// One call of the window procedure. Where lParam is a pointer, as in WM_CREATE, it is good only
// during that call, so tests must not follow it later; gCreateParam is copied out for that reason.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Message> gMessages;
void* gCreateParam = nullptr;

// What a window procedure that handles the composition itself reads.
struct ImeRead {
    UINT message;
    // The message's lParam: GCS_ bits telling which parts of the composition changed.
    LPARAM parts;
    std::string text;
    // A position in bytes of the ANSI text, not in characters.
    LONG cursor;
};

std::vector<ImeRead> gImeReads;

void readIme(HWND hwnd, UINT message, LPARAM lParam)
{
    // The start, end and composition messages have consecutive numbers in that order, so this
    // range holds exactly the three. WM_IME_CHAR lies outside it.
    if (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION) {
        ImeRead read{message, lParam, std::string(), 0};
        if (message == WM_IME_COMPOSITION) {
            HIMC context = ImmGetContext(hwnd);
            // A message that carries a result is read as a result, even if it has composition bits
            // as well.
            DWORD index = (lParam & GCS_RESULTSTR) ? GCS_RESULTSTR : GCS_COMPSTR;
            // With no buffer the call returns the length in bytes. Errors are negative, and the
            // clamp below turns them into an empty text instead of a huge size.
            LONG length = ImmGetCompositionStringA(context, index, nullptr, 0);
            read.text.resize(static_cast<std::size_t>(std::max<LONG>(length, 0)));
            if (length > 0) {
                EXPECT_EQ(ImmGetCompositionStringA(context, index, &read.text[0], length), length);
            }
            // For GCS_CURSORPOS the return value is the position itself, so no buffer is passed.
            read.cursor = ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0);
        }
        gImeReads.push_back(read);
    }
}

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reads the text while the message is being handled, before the default procedure runs. This
    // also keeps gImeReads in the same order as gMessages, which imeJournal relies on.
    readIme(hwnd, message, lParam);
    if (message == WM_CREATE)
        gCreateParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    // Stored before DefWindowProcA, which can send further messages from inside its call, such as
    // WM_CHAR for a WM_IME_CHAR. The outer message therefore stands ahead of those it causes.
    gMessages.push_back({message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Keeps order and repeats. A second kind of 0 means none; the guard stops it from matching
// messages numbered 0.
std::vector<UINT> kinds(UINT only1, UINT only2 = 0)
{
    std::vector<UINT> out;
    for (const Message& m : gMessages) {
        if (m.message == only1 || (only2 && m.message == only2))
            out.push_back(m.message);
    }
    return out;
}

// Runs until the queue is empty, so messages posted during a dispatch are handled too. No window
// or range filter is set.
void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Gives each test a shown 320 x 200 window and an empty gMessages. It does not clear gImeReads, so
// a test that reads those clears them itself.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXA cls = {};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = recordingProc;
        cls.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassExA(&cls), 0);
        hwnd = CreateWindowExA(0, "TestClass", "test", WS_OVERLAPPEDWINDOW, 40, 30, 320, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // Delivers what creating and showing the window left in the queue, so that the clear below
        // removes it too.
        pump();
        gMessages.clear();
    }
    void TearDown() override
    {
        // The window goes before its class, since Win32 refuses to unregister a class still in
        // use. A test may have closed the window already; the call then just returns FALSE. The
        // pump after it keeps leftovers from reaching the next test.
        DestroyWindow(hwnd);
        UnregisterClassA("TestClass", nullptr);
        pump();
        gMessages.clear();
    }

    HWND hwnd = nullptr;
};

}  // namespace

TEST(WindowClass, CreationSendsCreateThenSizeAndMove)
{
    WNDCLASSEXA cls = {};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = recordingProc;
    cls.lpszClassName = "Once";
    ASSERT_NE(RegisterClassExA(&cls), 0);
    EXPECT_EQ(RegisterClassExA(&cls), 0) << "a class name registers once";
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    gMessages.clear();
    // Only the address matters: it has to arrive unchanged in the WM_CREATE structure.
    int token = 7;
    HWND hwnd = CreateWindowExA(0, "Once", "t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr, nullptr, &token);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_GE(gMessages.size(), 4u);
    EXPECT_EQ(gMessages[0].message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(gCreateParam, &token);
    EXPECT_EQ(kinds(WM_SIZE, WM_MOVE), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    // The whole 100 x 80 asked for becomes the client area, although the style includes a frame.
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 80);
    EXPECT_NE(Win32Shim_GetSDLWindow(hwnd), nullptr);
    EXPECT_TRUE(DestroyWindow(hwnd));
    // A destroyed handle fails cleanly everywhere.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(Win32Shim_GetSDLWindow(hwnd), nullptr);
    EXPECT_FALSE(GetClientRect(hwnd, &client));
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClassA("Once", nullptr));
}

TEST_F(WindowTest, SetWindowPosDeliversMoveThenSizeInsideTheCallOnly)
{
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 70, 90, 400, 300, SWP_NOZORDER));
    // Nothing has been pumped since the call, so both messages were delivered inside it. The order
    // is the reverse of the one at creation.
    EXPECT_EQ(kinds(WM_SIZE, WM_MOVE), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    // WM_SIZE packs the width in the low word and the height in the high word.
    EXPECT_EQ(LOWORD(gMessages.back().lParam), 400);
    EXPECT_EQ(HIWORD(gMessages.back().lParam), 300);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 70);
    EXPECT_EQ(rect.top, 90);
    gMessages.clear();
    // SDL's own reports of the same change are dropped.
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_MOVED);
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED);
    pump();
    EXPECT_TRUE(kinds(WM_SIZE, WM_MOVE).empty());

    // Unchanged geometry sends nothing; a size-only change sends WM_SIZE only.
    MoveWindow(hwnd, 70, 90, 400, 300, TRUE);
    EXPECT_TRUE(kinds(WM_SIZE, WM_MOVE).empty());
    // SWP_NOMOVE makes the two zeros ignored; without it the window would leave (70, 90) and a
    // WM_MOVE would come as well.
    SetWindowPos(hwnd, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(kinds(WM_SIZE, WM_MOVE), (std::vector<UINT>{WM_SIZE}));
}

TEST_F(WindowTest, MinimiseReportsZeroSizeAndRestoreTheOldOne)
{
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED);
    pump();
    ASSERT_EQ(kinds(WM_SIZE), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(gMessages.back().wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(gMessages.back().lParam, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    gMessages.clear();
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED);
    pump();
    ASSERT_EQ(kinds(WM_SIZE), (std::vector<UINT>{WM_SIZE}));
    // The size set by the fixture, so the zero reported while minimised did not overwrite it.
    EXPECT_EQ(LOWORD(gMessages.back().lParam), 320);
    EXPECT_EQ(HIWORD(gMessages.back().lParam), 200);
}

TEST_F(WindowTest, FocusAndCloseBecomeMessages)
{
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    std::vector<WPARAM> states;
    // Collects WM_ACTIVATE alone, so other messages that come with a focus change do not matter
    // here.
    for (const Message& m : gMessages) {
        if (m.message == WM_ACTIVATE)
            states.push_back(m.wParam);
    }
    EXPECT_EQ(states, (std::vector<WPARAM>{WA_ACTIVE, WA_INACTIVE}));
    pushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
    pump();
    EXPECT_EQ(kinds(WM_CLOSE), (std::vector<UINT>{WM_CLOSE}));
    // The default procedure destroys the window on close.
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, TypedTextArrivesInTheAnsiCodePage)
{
    // A key, then a character the input method committed.
    pushText(hwnd, "a");
    pushText(hwnd, "\xE4\xB8\xAD");  // U+4E2D, which is D6 D0 in GBK
    pump();
    std::vector<Message> chars;
    for (const Message& m : gMessages) {
        if (m.message == WM_CHAR)
            chars.push_back(m);
    }
    // One message for each ANSI byte: one for the letter and two for the Chinese character.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
    // A long parameter of 1 marks a byte from the input method, so a typed key must carry
    // something else.
    EXPECT_NE(chars[0].lParam, 1);
    EXPECT_EQ(chars[1].wParam, 0xD6u);
    EXPECT_EQ(chars[1].lParam, 1);
    EXPECT_EQ(chars[2].wParam, 0xD0u);
    EXPECT_EQ(chars[2].lParam, 1);

    // With the input context detached only plain characters come through.
    HIMC context = ImmAssociateContext(hwnd, nullptr);
    // The call returns the context it replaced, which is kept to be put back at the end.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetContext(hwnd), nullptr);
    gMessages.clear();
    // Both characters come in one event: the plain one passes and the other is dropped, so the
    // filter works by character and not by event.
    pushText(hwnd, "b\xE4\xB8\xAD");
    pump();
    EXPECT_EQ(kinds(WM_CHAR).size(), 1u);
    EXPECT_EQ(ImmAssociateContext(hwnd, context), nullptr);
    EXPECT_EQ(ImmGetContext(hwnd), context);
}

TEST_F(WindowTest, CompositionReachesTheWindowAndItsResultComesAsImeCharacters)
{
    gImeReads.clear();
    // Pinyin typed, then turned into two characters, then committed. All of
    // it is queued before the pump runs: each message reads its own text.
    pushEditing(hwnd, "zh", 2);
    pushEditing(hwnd, "\xE4\xB8\xAD\xE6\x96\x87", 1);  // U+4E2D U+6587: D6 D0 CE C4
    pushText(hwnd, "\xE4\xB8\xAD\xE6\x96\x87");
    pump();
    const LPARAM comp = GCS_COMPSTR | GCS_CURSORPOS;
    // One start, two pre-edits, one result and one end.
    ASSERT_EQ(gImeReads.size(), 5u);
    EXPECT_EQ(gImeReads[0].message, static_cast<UINT>(WM_IME_STARTCOMPOSITION));
    EXPECT_EQ(gImeReads[1].parts, comp);
    EXPECT_EQ(gImeReads[1].text, "zh");
    EXPECT_EQ(gImeReads[1].cursor, 2);
    EXPECT_EQ(gImeReads[2].parts, comp);
    EXPECT_EQ(gImeReads[2].text, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(gImeReads[2].cursor, 2);  // after the first character: its two bytes
    EXPECT_EQ(gImeReads[3].parts, GCS_RESULTSTR);
    EXPECT_EQ(gImeReads[3].text, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(gImeReads[4].message, static_cast<UINT>(WM_IME_ENDCOMPOSITION));
    // The default procedure made one WM_IME_CHAR per character and two
    // WM_CHAR bytes of each, all with the long parameter 1.
    std::vector<WPARAM> imeChars;
    std::vector<WPARAM> bytes;
    for (const Message& m : gMessages) {
        if (m.message == WM_IME_CHAR)
            imeChars.push_back(m.wParam);
        if (m.message == WM_CHAR) {
            bytes.push_back(m.wParam);
            EXPECT_EQ(m.lParam, 1);
        }
    }
    // One value holds both bytes, the lead byte high: D6 and D0 give 0xD6D0.
    EXPECT_EQ(imeChars, (std::vector<WPARAM>{0xD6D0, 0xCEC4}));
    EXPECT_EQ(bytes, (std::vector<WPARAM>{0xD6, 0xD0, 0xCE, 0xC4}));
    // Once committed, plain keys are typed characters again.
    gMessages.clear();
    pushText(hwnd, "x");
    pump();
    ASSERT_EQ(kinds(WM_CHAR).size(), 1u);
    EXPECT_NE(gMessages.back().lParam, 1);
}

TEST_F(WindowTest, DroppedOrSwitchedOffCompositionsCommitNothing)
{
    // The input method gives up: the composition empties and ends.
    pushEditing(hwnd, "ni", 2);
    pushEditing(hwnd, "", 0);
    pump();
    EXPECT_EQ(kinds(WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_TRUE(kinds(WM_CHAR).empty());

    // Switched off in the middle: the composition ends at once and a late
    // pre-edit or non-ASCII text of the input method is not taken.
    gMessages.clear();
    pushEditing(hwnd, "ha", 2);
    // Pumped first so that the composition is really open when the context is taken away.
    pump();
    HIMC context = ImmAssociateContext(hwnd, nullptr);
    ASSERT_NE(context, nullptr);
    pump();
    EXPECT_EQ(kinds(WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}));
    // The detached context can still be asked, and its composition text is already empty.
    EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, nullptr, 0), 0);
    gMessages.clear();
    pushEditing(hwnd, "hao", 3);
    pushText(hwnd, "\xE5\xA5\xBD");
    pump();
    EXPECT_TRUE(kinds(WM_IME_COMPOSITION, WM_CHAR).empty());
    // Put back so the window ends with the context it started with.
    ImmAssociateContext(hwnd, context);
}

namespace {

// The IME messages and characters the window got, in order: "START",
// "COMP <text>", "RESULT <text>", "END", "CHAR <byte> ime" (long parameter
// 1) or "CHAR <byte>"; bytes of 0x80 or more as \xHH. A result's characters
// come while the window handles it, before the end.
std::vector<std::string> imeJournal()
{
    auto shown = [](const std::string& text) {
        std::string out;
        // Unsigned, because as a signed char 0xD6 would be negative, pass the test below 0x80 and
        // be written raw.
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c < 0x80 ? "%c" : "\\x%02X", c);
            out += hex;
        }
        return out;
    };
    std::vector<std::string> lines;
    // Walks gImeReads in step with gMessages. The two lists have to be cleared together, or a
    // message would be paired with the text of an earlier one.
    std::size_t read = 0;
    for (const Message& m : gMessages) {
        if (m.message == WM_IME_STARTCOMPOSITION)
            lines.push_back("START");
        else if (m.message == WM_IME_ENDCOMPOSITION)
            lines.push_back("END");
        else if (m.message == WM_CHAR)
            lines.push_back("CHAR " + shown(std::string(1, static_cast<char>(m.wParam))) +
                            (m.lParam == 1 ? " ime" : ""));
        // Starts and ends use up a read as well, though they add no line here. Skipping them would
        // pair the first COMP with the empty read of its START.
        if (m.message >= WM_IME_STARTCOMPOSITION && m.message <= WM_IME_COMPOSITION && read < gImeReads.size()) {
            const ImeRead& r = gImeReads[read++];
            if (m.message == WM_IME_COMPOSITION)
                lines.push_back(std::string((r.parts & GCS_RESULTSTR) ? "RESULT " : "COMP ") + shown(r.text));
        }
    }
    return lines;
}

}  // namespace

// A composition left open when the window loses the focus ends there, so the
// next key after the focus comes back is typed; and a result always comes
// between a start and an end, also when no composition was open for it (the
// context switched off and on under the input method's own composition, or
// a commit with no pre-edit at all).
TEST_F(WindowTest, CompositionsEndWithTheFocusAndResultsComeBetweenAStartAndAnEnd)
{
    // The steps do their own pumping, since the point at which the queue is emptied is part of
    // some cases.
    struct Case {
        const char* name;
        std::function<void(HWND)> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"focus lost mid-composition",
         [](HWND w) {
             pushEditing(w, "ni", 2);
             pump();
             // Expected to give an empty "COMP " before the END, whereas detaching the context,
             // two cases below, gives the END alone.
             pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST);
             pump();
             pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
             pushText(w, "x");
             pump();
         },
         {"START", "COMP ni", "COMP ", "END", "CHAR x"}},
        {"focus lost with no composition",
         [](HWND w) {
             pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST);
             pushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
             pushText(w, "y");
             pump();
         },
         {"CHAR y"}},
        {"context off and on mid-composition, then a commit",
         [](HWND w) {
             pushEditing(w, "ha", 2);
             pump();
             HIMC context = ImmAssociateContext(w, nullptr);
             // Attached again before any pump, yet the END is still expected: the detaching alone
             // closes the composition. The commit that follows then needs a START of its own.
             ImmAssociateContext(w, context);
             pump();
             pushText(w, "\xE5\xA5\xBD");  // U+597D: BA C3
             pump();
         },
         {"START", "COMP ha", "END", "START", "RESULT \\xBA\\xC3", "CHAR \\xBA ime", "CHAR \\xC3 ime", "END"}},
        {"a commit with no pre-edit",
         [](HWND w) {
             pushText(w, "\xE4\xB8\xAD");
             pump();
         },
         {"START", "RESULT \\xD6\\xD0", "CHAR \\xD6 ime", "CHAR \\xD0 ime", "END"}},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        gImeReads.clear();
        // The cases share one window, so each has to leave it with its context attached and no
        // composition open.
        c.steps(hwnd);
        EXPECT_EQ(imeJournal(), c.expected) << c.name;
    }
}

TEST_F(WindowTest, KeysAreTranslatedAndSystemKeysMarked)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(Win32Shim_GetSDLWindow(hwnd));
    // Only the scancode is filled in, not the key symbol, so the virtual key has to be derived
    // from it.
    event.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    SDL_PushEvent(&event);
    // SDL_PushEvent copied the event, so the same structure can be changed and pushed again.
    event.key.keysym.scancode = SDL_SCANCODE_F4;
    event.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&event);
    pump();
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const Message& m : gMessages) {
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN || m.message == WM_CHAR)
            seen.push_back({m.message, m.wParam});
    }
    // VK_BACK is 8, which is also the character code of Backspace, so both messages carry the same
    // value. Alt+F4 makes no WM_CHAR.
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                        {WM_KEYDOWN, VK_BACK}, {WM_CHAR, VK_BACK}, {WM_SYSKEYDOWN, VK_F4}}));
    EXPECT_TRUE(IsWindow(hwnd)) << "Alt+F4 reaches the procedure as a system key and closes nothing";
}

TEST_F(WindowTest, TitleStyleAndUserData)
{
    ASSERT_TRUE(SetWindowTextA(hwnd, "QX \xD6\xD0"));
    char title[32];
    // Counts bytes without the terminator: three for "QX " and two for the character.
    EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 5);
    EXPECT_STREQ(title, "QX \xD6\xD0");
    EXPECT_STREQ(SDL_GetWindowTitle(Win32Shim_GetSDLWindow(hwnd)), "QX \xE4\xB8\xAD");
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 1234);
    SetWindowLongPtrA(hwnd, GWL_STYLE, WS_POPUP);
    // The style written has no WS_VISIBLE, but the window is still shown, so the bit is reported
    // back with it.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST(WrappedWindow, WrapAndRelease)
{
    // There is no fixture here, so the test starts SDL video itself and ends it below.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* window = SDL_CreateWindow("w", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    HWND hwnd = Win32Shim_WrapSDLWindow(window);
    EXPECT_EQ(Win32Shim_GetSDLWindow(hwnd), window);
    // Window calls leave a wrapped window to its owner.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(DestroyWindow(hwnd));
    // Released while the SDL window still exists, so the handle does not outlive what it refers
    // to.
    Win32Shim_ReleaseWrappedWindow(hwnd);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// Lowest byte first, as cursor files store numbers: 40 becomes 28 00.
void put16(std::string& s, unsigned v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

void put32(std::string& s, unsigned v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A 2 x 2 cursor file with one 32-bit image, hot spot (1, 1).
std::string cursorFile()
{
    std::string image;
    put32(image, 40);
    put32(image, 2);
    // Twice the picture's height, because the rows of the mask are counted along with the colour
    // rows.
    put32(image, 4);
    put16(image, 1);
    put16(image, 32);
    // The fields so far take 16 bytes; these 24 complete the 40-byte header.
    for (int i = 0; i < 6; ++i)
        put32(image, 0);
    for (int i = 0; i < 4; ++i)
        put32(image, 0xFF00FF00u);
    // The mask: two rows of one bit per pixel, each padded to four bytes. The image is then 40 +
    // 16 + 8 = 64 bytes.
    for (int i = 0; i < 2; ++i)
        put32(image, 0);
    std::string file;
    put16(file, 0);
    // Type 2 marks a cursor; an icon file has 1 here.
    put16(file, 2);
    put16(file, 1);
    file += char(2);
    file += char(2);
    file += char(0);
    file += char(0);
    // The hot spot, x then y, in the place where an icon's entry has its planes and bit count.
    put16(file, 1);
    put16(file, 1);
    put32(file, static_cast<unsigned>(image.size()));
    // Where the image starts: 6 bytes of file header and 16 of this single entry.
    put32(file, 22);
    return file + image;
}

// Writes the bytes as `name` in the folder and gives the path.
std::string writeCursor(const TempFolder& folder, const char* name, const std::string& bytes)
{
    writeFile(folder.file(name), bytes);
    return folder.file(name);
}

}  // namespace

TEST(Cursor, LoadsCursorFilesAndRefusesOthers)
{
    TempFolder folder;
    HCURSOR cursor = LoadCursorFromFileA(writeCursor(folder, "arrow.cur", cursorFile()).c_str());
    ASSERT_NE(cursor, nullptr);
    // SetCursor returns the cursor it replaces. None is set at first, and the null below takes
    // this one out of use before it is destroyed.
    EXPECT_EQ(SetCursor(cursor), nullptr);
    EXPECT_EQ(SetCursor(nullptr), cursor);
    EXPECT_TRUE(DestroyCursor(cursor));

    // Forty bytes end 18 bytes into the image's own 40-byte header.
    std::string truncated = cursorFile().substr(0, 40);
    EXPECT_EQ(LoadCursorFromFileA(writeCursor(folder, "cut.cur", truncated).c_str()), nullptr);
    std::string lying = cursorFile();
    // Byte 18 is the lowest of the offset, 6 + 12 bytes in. It turns 22 into 240, while the whole
    // file has 86 bytes.
    lying[18] = char(0xF0);  // image offset far past the end
    EXPECT_EQ(LoadCursorFromFileA(writeCursor(folder, "lying.cur", lying).c_str()), nullptr);
    EXPECT_EQ(LoadCursorFromFileA(writeCursor(folder, "text.cur", "not a cursor").c_str()), nullptr);
    EXPECT_EQ(LoadCursorFromFileA("/nonexistent/arrow.cur"), nullptr);
    // Backslashes are accepted.
    std::string windowsPath = folder.path() + "\\arrow.cur";
    // Loads the file written at the top of the test, which is still in the folder.
    HCURSOR again = LoadCursorFromFileA(windowsPath.c_str());
    EXPECT_NE(again, nullptr);
    DestroyCursor(again);
}

TEST(Cursor, ShowCursorCountsLikeTheDisplayCounter)
{
    // The call returns the new count, which starts from 0 here. Hides and shows are balanced, so
    // the counter ends at 0 again.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}
