#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "win32/Windows.h"

namespace {

void put(const std::string& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    CloseClipboard();
}

std::string take()
{
    std::string out = "<none>";
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const auto* text = static_cast<const char*>(GlobalLock(block));
        out.assign(text, strnlen(text, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

}  // namespace

// The clipboard goes out as UTF-8: bytes the code page cannot read go out as
// replacements, but while the text is still ours they come back as set.
TEST(Clipboard, OwnTextComesBackByteForByte)
{
    const std::string texts[] = {
        "ab\xD6",                    // the last character cut in half
        "\xD6\xD0\xCE\xC4",          // whole characters
        "\x81\x5C\xDF\x40\xD5\x66",  // second bytes of 0x5C and below 0x80
        "\x80\xFF"
        "a",  // bytes that are no character
        "plain",
    };
    for (const std::string& text : texts) {
        put(text);
        EXPECT_EQ(take(), text);
        // Read twice: the first read's block is not the second's.
        EXPECT_EQ(take(), text);
    }
}

TEST(Clipboard, AnotherTextOnTheClipboardIsConvertedAsItStands)
{
    put("ab\xD6");
    // Another writer (here SDL itself, as another program's text reaches
    // us) replaces ours: its text is converted, nothing of ours comes back.
    ASSERT_EQ(SDL_SetClipboardText("x\xE4\xB8\xAD"), 0);
    EXPECT_EQ(take(), "x\xD6\xD0");
    put("");
    EXPECT_EQ(take(), "<none>");
}
