#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "win32/AnsiText.h"
#include "win32/Io.h"
#include "win32/WinNls.h"

namespace {

// Splits a text into its characters as the stepping helpers see them.
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Win32Shim_CharSize(text, i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

// GBK's second bytes run from 0x40 to 0xFE: 乗 is 81 5C, 這 DF 40, 說 D5 66.
TEST(AnsiText, ALeadByteTakesItsSecondByteEvenOneThatLooksLikeAscii)
{
    ASSERT_EQ(GetACP(), 936u);
    struct Case {
        std::string text;
        std::vector<std::string> chars;
    } cases[] = {
        {"a\x81\x5C"
         "b",
         {"a", "\x81\x5C", "b"}},
        {"\xDF\x40\xD5\x66", {"\xDF\x40", "\xD5\x66"}},
        {"\xD6\xD0\xCE\xC4", {"\xD6\xD0", "\xCE\xC4"}},
        // A lone lead byte at the end, and one before a byte that is no
        // second byte (NUL, a line end, 0x7F, 0xFF), stand alone.
        {"ab\xD6", {"a", "b", "\xD6"}},
        {std::string("\xD6\0x", 3), {"\xD6", std::string(1, '\0'), "x"}},
        {"\xD6\n\xD6\x7F\xD6\xFF", {"\xD6", "\n", "\xD6", "\x7F", "\xD6", "\xFF"}},
        // 0x80 and 0xFF open nothing.
        {"\x80"
         "a\xFF"
         "b",
         {"\x80", "a", "\xFF", "b"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(characters(c.text), c.chars) << c.text;
}

TEST(AnsiText, StepsBackAndSnapToTheStartOfTheirCharacter)
{
    // a 乗 這 b: characters start at 0, 1, 3 and 5.
    const std::string text =
        "a\x81\x5C\xDF\x40"
        "b";
    const std::size_t starts[] = {0, 1, 1, 3, 3, 5, 6};
    for (std::size_t at = 0; at <= text.size(); ++at)
        EXPECT_EQ(Win32Shim_CharStart(text, at), starts[at]) << at;
    EXPECT_EQ(Win32Shim_CharBefore(text, 6), 5u);
    EXPECT_EQ(Win32Shim_CharBefore(text, 5), 3u);
    EXPECT_EQ(Win32Shim_CharBefore(text, 3), 1u);
    EXPECT_EQ(Win32Shim_CharBefore(text, 1), 0u);
    EXPECT_EQ(Win32Shim_CharBefore(text, 0), 0u);
    // A run of high bytes is paired from its start, not from the caret.
    const std::string run = "\xB0\xA1\xB0";
    EXPECT_EQ(Win32Shim_CharBefore(run, 3), 2u);
    EXPECT_EQ(Win32Shim_CharStart(run, 1), 0u);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByte(0xFE));
    EXPECT_FALSE(IsDBCSLeadByte(0x80));
    EXPECT_FALSE(IsDBCSLeadByte(0xFF));
    EXPECT_FALSE(IsDBCSLeadByte(0x5C));
}

// A walk back a run at a time: from the place found below a boundary,
// stepping forward meets the boundary and passes the character before it,
// for every boundary of texts whose runs of possible second bytes are long.
TEST(AnsiText, ResynchronisingBelowABoundaryMeetsIt)
{
    const std::string texts[] = {
        "a\x81\x5C\xDF\x40"
        "b",
        "\xD6\xD0\xD6\xD0\xD6\xD0\xD6",
        "x1\xD6\xD0 \xB0\xA1\xB0\n\xD6\xD0@\\",
        std::string("\xD6\0\xD0\xD6", 4),
    };
    for (const std::string& text : texts) {
        std::vector<std::size_t> boundaries = {0};
        for (std::size_t at = 0; at < text.size();)
            boundaries.push_back(at += Win32Shim_CharSize(text, at));
        for (std::size_t k = 1; k < boundaries.size(); ++k) {
            const std::size_t at = boundaries[k];
            const std::size_t sync = Win32Shim_CharSyncBefore(text, at);
            EXPECT_LE(sync, Win32Shim_CharBefore(text, at)) << text << " at " << at;
            std::size_t step = sync;
            while (step < at)
                step += Win32Shim_CharSize(text, step);
            EXPECT_EQ(step, at) << text << " at " << at;
        }
        EXPECT_EQ(Win32Shim_CharSyncBefore(text, 0), 0u);
    }
    // The walk back stops at the byte that can be no second byte.
    EXPECT_EQ(Win32Shim_CharSyncBefore("abc \xD6\xD0\xD6\xD0", 8), 4u);
}

TEST(AnsiText, PathsKeepASecondByteOfBackslash)
{
    EXPECT_EQ(Win32Shim_NativePath("out\\\x81\x5C.bin"), "out/\x81\x5C.bin");
    EXPECT_EQ(Win32Shim_NativePath("a\\b\\\xD6\xD0\\\x81\x5C\\c"), "a/b/\xD6\xD0/\x81\x5C/c");
    // A lone lead byte before a separator does not swallow it at the end.
    EXPECT_EQ(Win32Shim_NativePath("\xD6"), "\xD6");
    EXPECT_EQ(Win32Shim_NativePath(nullptr), "");

    // The name on disk holds the character whole: made and found again.
    TempFolder temp;
    const std::string folder = temp.path() + "\\\x81\x5C";
    ASSERT_EQ(_mkdir(folder.c_str()), 0);
    EXPECT_EQ(_access(folder.c_str(), 0), 0);
    EXPECT_EQ(_access((temp.path() + "/\x81").c_str(), 0), -1) << "the name was not cut at its 0x5C";
}
