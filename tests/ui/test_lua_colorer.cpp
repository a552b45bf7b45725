// Script source to rich-text mark-up: golden strings worked out by hand
// from the colouring rules, and the states carried between blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/QXBitmapData.h"
#include "render/QXTextRasterizer.h"
#include "ui/QXLuaCodeColorer.h"

namespace {

// The expected text is mark-up: "#c0x7fbf00," opens a colour, "#C" closes it, "##" is a literal
// number sign and "#n" a newline.
struct GoldenCase {
    const char* label;
    std::string source;
    std::string expected;
};

// Colours the text as one block that nothing runs into: both states start at 0, and what they hold
// afterwards is dropped.
std::string colourAll(const std::string& text)
{
    int comment = 0;
    int string = 0;
    return QXLuaCodeColorer::colorLuaCode(text, 0, static_cast<int>(text.size()), comment, string);
}

TEST(LuaColorer, GoldenStrings)
{
    // In the number sign's row, "###C" reads as the doubled sign "##" followed by the closing
    // "#C".
    const GoldenCase cases[] = {
        {"keyword, word, operator and number", "local x = 10", "#c0x007fdf,local#C x #c0x7fbf00,=#C #c0xbf7f00,10#C"},
        {"library names around a full stop", "table.insert", "#c0xdf007f,table#C#c0x7fbf00,.#C#c0xdf007f,insert#C"},
        {"a hexadecimal literal and a word with a digit", "0x1F a1", "#c0xbf7f00,0x1F#C a1"},
        {"a backslash does not escape the quote", "'a\\'b", "#c0x009f7f,'a\\'#Cb"},
        {"a number sign is doubled, a newline written", "a#b\nc", "a#c0x7fbf00,###Cb#nc"},
        {"whole words only, case-sensitive", "ends End", "ends End"},
        {"a double-quoted string ends at the line's end", "\"ab\ncd", "#c0x009f7f,\"ab#C#ncd"},
    };
    for (const GoldenCase& c : cases)
        EXPECT_EQ(colourAll(c.source), c.expected) << c.label;
}

// What the colourer writes, drawn by the rich-text rasteriser: every glyph
// pixel of a span carries the span's colour, none the text's own.
TEST(LuaColorer, EverySpanIsDrawnInItsColour)
{
    struct Case {
        const char* source;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"local", 0x007FDF}, {"print", 0xDF007F}, {"'s'", 0x009F7F},
        {"-- c", 0x7F7F7F},  {"=", 0x7FBF00},     {"10", 0xBF7F00},
    };
    QXTextRasterizer raster;
    QXTextFormat format;
    // White is none of the colours below, so a glyph left in the text's own colour fails the
    // comparison.
    format.color = 0xFFFFFF;
    format.unshadow = true;
    for (const Case& c : cases) {
        QXBitmapData bitmap;
        raster.rasterizeRichText(colourAll(c.source).c_str(), format, &bitmap, nullptr);
        int inked = 0;
        for (int y = 0; y < bitmap.getHeight(); ++y)
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                const std::uint32_t p = bitmap.getPixel(x, y);
                // The top byte is the alpha: at 0 nothing was drawn there, and the colour bits say
                // nothing.
                if (!(p >> 24))
                    continue;
                ++inked;
                ASSERT_EQ(p & 0xFFFFFFu, c.colour) << c.source << " at " << x << "," << y;
            }
        // Without this count a blank bitmap would pass, as the loop would compare no pixel.
        EXPECT_GT(inked, 3) << c.source;
    }
}

TEST(LuaColorer, LineCommentClosesBeforeTheNewline)
{
    // The newline is byte 5. The first dash already opens the operator colour, the comment's
    // colour follows with no text between, and one "#C" ends both.
    const std::string text = "-- hi\nx";
    int comment = 0;
    int string = 0;
    // The range ends at the newline, which itself is not written.
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode(text, 0, 5, comment, string), "#c0x7fbf00,#c0x7f7f7f,-- hi#C");
    EXPECT_EQ(comment, 0);
    EXPECT_EQ(colourAll(text), "#c0x7fbf00,#c0x7f7f7f,-- hi#C#nx");
}

TEST(LuaColorer, LongStringRunsOnIntoTheNextBlock)
{
    // The newline is byte 8: the first range ends at it and the second starts at 9, so neither
    // call writes it.
    const std::string text = "s = [[ab\ncd]] x";
    int comment = 0;
    int string = 0;
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode(text, 0, 8, comment, string),
              "s #c0x7fbf00,=#C #c0x7fbf00,#c0x009f7f,[[ab");
    // 3 stands for a long string still open. The first block wrote no "#C" for it, and the next
    // one opens the colour again from this state.
    EXPECT_EQ(string, 3);
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode(text, 9, static_cast<int>(text.size()), comment, string),
              "#c0x009f7f,cd]]#C x");
    EXPECT_EQ(string, 0);
}

TEST(LuaColorer, LongCommentRunsOnIntoTheNextBlock)
{
    const std::string text = "--[[ a\nb ]] y";
    int comment = 0;
    int string = 0;
    std::string first = QXLuaCodeColorer::colorLuaCode(text, 0, 6, comment, string);
    EXPECT_EQ(comment, 2);
    // The comment is still open at the block's end, so no closing code may appear.
    EXPECT_EQ(first.find("#C"), std::string::npos) << first;
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode(text, 7, static_cast<int>(text.size()), comment, string),
              "#c0x7f7f7f,b ]]#C y");
    EXPECT_EQ(comment, 0);
}

// The last block ends at the text's length: the position there stands for
// the end and writes nothing, so an unchanged block colours the same again.
TEST(LuaColorer, TheTextEndWritesNoByte)
{
    for (const std::string text : {"x", "local a", "f(1)", "-- c"}) {
        // A std::string can be read at its length and gives a zero byte there, so a step too far
        // would not crash but show up in the output.
        std::string out = colourAll(text);
        EXPECT_EQ(out.find('\0'), std::string::npos) << text;
        EXPECT_EQ(out, colourAll(text));
    }
    EXPECT_EQ(colourAll("x"), "x");
}

TEST(LuaColorer, RangesOutsideTheTextAreTrimmed)
{
    int comment = 0;
    int string = 0;
    // -4 and 99 are trimmed to 0 and 2, the whole text.
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode("ab", -4, 99, comment, string), "ab");
    // A start past the end of the text, with an end before it, leaves an empty range.
    EXPECT_EQ(QXLuaCodeColorer::colorLuaCode("ab", 5, 1, comment, string), "");
}

}  // namespace
