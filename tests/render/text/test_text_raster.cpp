// Text into pixels: the sizes the byte-count layout gives, glyphs inside
// their cells (ASCII half the size wide, GBK characters the full size), the
// halo, and the rich-text mark-up with its link records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9/D3DX9.h"
#include "render/QXBitmapData.h"
#include "render/QXTextHalo.h"
#include "render/QXTextRasterizer.h"
#include "tests/support/PeakLiveBytes.h"

namespace {

class TextRasterTest : public testing::Test {
protected:
    void SetUp() override
    {
        mShadow = QXTextFormat::SHOW_SHADOW;
        mBold = QXTextFormat::SHOW_BOLD;
        QXTextFormat::SHOW_SHADOW = false;
        QXTextFormat::SHOW_BOLD = false;
    }
    void TearDown() override
    {
        QXTextFormat::SHOW_SHADOW = mShadow;
        QXTextFormat::SHOW_BOLD = mBold;
    }

    // Alpha-bearing pixels of the bitmap inside [x0, x1) x [y0, y1).
    static int inked(const QXBitmapData& bitmap, int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (bitmap.getPixel(x, y) >> 24)
                    ++count;
        return count;
    }

    QXTextRasterizer raster;
    QXTextFormat format;
    QXBitmapData bitmap;

private:
    bool mShadow = false;
    bool mBold = false;
};

TEST_F(TextRasterTest, PlainTextSizesFollowTheByteCount)
{
    struct Case {
        const char* text;
        bool bold;
        bool showBold;
        int width;
        int height;
    };
    const Case cases[] = {
        {"AB", false, false, 15, 18},  // W 12, H 14
        {"AB", true, false, 17, 18},   // each byte a pixel wider in bold
        {"AB", false, true, 17, 18},
        {"a\n\nb", false, false, 9, 46},             // three lines of 14
        {"ab\n", false, false, 15, 18},              // no empty last line
        {"", false, false, 3, 4},                    // 0 x 0 measured
        {"\xD6\xD0\xCE\xC4", false, false, 27, 18},  // two GBK characters, 24 wide
    };
    for (const Case& c : cases) {
        format.bold = c.bold;
        QXTextFormat::SHOW_BOLD = c.showBold;
        raster.rasterizeText(c.text, format, &bitmap);
        EXPECT_EQ(bitmap.getWidth(), c.width) << c.text;
        EXPECT_EQ(bitmap.getHeight(), c.height) << c.text;
    }
}

TEST_F(TextRasterTest, LongLinesAreCutAtTheLargestSurface)
{
    raster.rasterizeText(std::string(300, 'x').c_str(), format, &bitmap);
    EXPECT_EQ(bitmap.getWidth(), 1024);
    EXPECT_EQ(bitmap.getHeight(), 18);
    // Characters are drawn up to the cut.
    EXPECT_GT(inked(bitmap, 1000, 0, 1024, 18), 0);
}

TEST_F(TextRasterTest, APageOfTextLeavesNoLargeScratchSurfaceBehind)
{
    std::string page;
    for (int line = 0; line < 40; ++line)
        page += std::string(90, 'x') + "\n";
    const std::size_t kept = QXTextRasterizer::kKeptScratchPixels * sizeof(std::uint32_t);
    // Labels reuse one small surface; a page's goes once copied out, and
    // the same page again gives the same pixels.
    raster.rasterizeText("label", format, &bitmap);
    EXPECT_GT(raster.scratchBytes(), 0u);
    EXPECT_LE(raster.scratchBytes(), kept);
    QXBitmapData first;
    raster.rasterizeText(page.c_str(), format, &first);
    ASSERT_GT(static_cast<std::size_t>(first.getWidth()) * first.getHeight(), QXTextRasterizer::kKeptScratchPixels);
    EXPECT_LE(raster.scratchBytes(), kept);
    raster.rasterizeRichText(("#s14," + page).c_str(), format, &bitmap, nullptr);
    EXPECT_LE(raster.scratchBytes(), kept);
    QXBitmapData again;
    raster.rasterizeText(page.c_str(), format, &again);
    ASSERT_EQ(again.getWidth(), first.getWidth());
    ASSERT_EQ(again.getHeight(), first.getHeight());
    EXPECT_TRUE(
        std::equal(first.getPixels(), first.getPixels() + first.getWidth() * first.getHeight(), again.getPixels()));
}

TEST_F(TextRasterTest, GlyphsStayInTheirCells)
{
    // The text starts at (3, 4) in the surface, (2, 3) in the bitmap; a
    // single-byte character is 6 pixels wide at size 12, a double-byte one 12.
    format.color = 0x00FF00;
    raster.rasterizeText("A\xD6\xD0i", format, &bitmap);
    ASSERT_EQ(bitmap.getWidth(), 27);
    const int cells[][2] = {{2, 8}, {8, 20}, {20, 26}};
    for (const auto& cell : cells)
        EXPECT_GT(inked(bitmap, cell[0], 3, cell[1], 17), 3) << cell[0];
    EXPECT_EQ(inked(bitmap, 0, 0, 2, bitmap.getHeight()), 0);
    EXPECT_EQ(inked(bitmap, 26, 0, bitmap.getWidth(), bitmap.getHeight()), 0);
    EXPECT_EQ(inked(bitmap, 0, 0, bitmap.getWidth(), 3), 0);
    // Drawn pixels carry the colour, with the coverage as alpha.
    uint32_t strongest = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            uint32_t p = bitmap.getPixel(x, y);
            if (p >> 24) {
                EXPECT_EQ(p & 0xFFFFFFu, 0x00FF00u);
            }
            strongest = std::max(strongest, p >> 24);
        }
    EXPECT_GT(strongest, 200u);
}

TEST_F(TextRasterTest, UnderlineInksTheBottomOfTheLine)
{
    raster.rasterizeText("    ", format, &bitmap);
    EXPECT_EQ(inked(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight()), 0);
    format.underline = true;
    raster.rasterizeText("    ", format, &bitmap);
    EXPECT_GT(inked(bitmap, 2, 10, 26, 18), 8);
}

TEST_F(TextRasterTest, HaloSurroundsGlyphsInTheShadowColour)
{
    QXTextFormat::SHOW_SHADOW = true;
    format.color = 0xFFFFFF;
    format.shadowColor = 0x0000FF;
    format.bkColor = 0x11223344;
    raster.rasterizeText("I", format, &bitmap);
    int shadow = 0;
    int background = 0;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            uint32_t p = bitmap.getPixel(x, y);
            shadow += p == 0xFF0000FFu;
            background += p == 0x11223344u;
        }
    EXPECT_GT(shadow, 4);
    EXPECT_GT(background, 4);
    // The unshadow flag turns it off for one text.
    format.unshadow = true;
    raster.rasterizeText("I", format, &bitmap);
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            EXPECT_NE(bitmap.getPixel(x, y), 0xFF0000FFu);
}

TEST_F(TextRasterTest, HaloCountsPixelsPastTheSurfaceAsTransparent)
{
    // A surface of exactly W + 4 x H + 4 whose last column and row are inked:
    // the halo of the last bitmap column and row looks one past them. The
    // vector holds just the surface, so a read past it is caught.
    QXTextFormat::SHOW_SHADOW = true;
    format.shadowColor = 0x00FF00;
    format.bkColor = 0x01020304;
    const int side = 4;
    std::vector<std::uint32_t> surface(side * side, 0u);
    for (int i = 0; i < side; ++i) {
        surface[static_cast<std::size_t>(i) * side + (side - 1)] = 0x01000000u;
        surface[static_cast<std::size_t>(side - 1) * side + i] = 0x01000000u;
    }
    QXTextHalo::copy(surface.data(), side, side, 0, 0, format, &bitmap);
    ASSERT_EQ(bitmap.getWidth(), 3);
    ASSERT_EQ(bitmap.getHeight(), 4);
    // (2, 2) takes surface (3, 3): inked, kept.
    EXPECT_EQ(bitmap.getPixel(2, 2), 0x01000000u);
    // (1, 1): its 3 x 3 reaches (3, 1..3) and (1..3, 3): 5 of alpha 1.
    EXPECT_EQ(bitmap.getPixel(1, 1), 0xFF00FF00u);
    // (0, 0): neighbours (0..2, 0..2) are empty.
    EXPECT_EQ(bitmap.getPixel(0, 0), 0x01020304u);
    // Row 3 lies past the surface's last row: nothing there, only (x, 3) of
    // its neighbours (one each, alpha sum below 2 except where two meet).
    EXPECT_EQ(bitmap.getPixel(0, 3), 0xFF00FF00u);  // (0..2, 3): sum 3
    // A sum of exactly 1 keeps the background colour.
    std::vector<std::uint32_t> lone(side * side, 0u);
    lone[5] = 0x01000000u;  // (1, 1)
    QXTextHalo::copy(lone.data(), side, side, 0, 0, format, &bitmap);
    EXPECT_EQ(bitmap.getPixel(1, 1), 0x01020304u);
    lone[5] = 0x02000000u;
    QXTextHalo::copy(lone.data(), side, side, 0, 0, format, &bitmap);
    EXPECT_EQ(bitmap.getPixel(1, 1), 0xFF00FF00u);
}

// The halo copy against the rule written out pixel by pixel, on surfaces
// of sparse random alphas (0, 1, 2, and full) in the shapes it meets: the
// text's own W + 4 x H + 4, narrower or shorter than the bitmap, and cut.
TEST_F(TextRasterTest, HaloCopyMatchesThePixelRuleOnRandomSurfaces)
{
    format.shadowColor = 0x123456;
    format.bkColor = 0x0A0B0C0D;
    const std::uint32_t shadow = 0xFF123456u;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Shape {
        int surfaceWidth, surfaceHeight;
        long long width, height;
    };
    const Shape shapes[] = {{9, 7, 5, 3},     {40, 22, 36, 18}, {6, 5, 5, 3},
                            {37, 19, 40, 20}, {1, 1, 0, 0},     {70, 3, 66, 9}};
    for (bool halo : {true, false}) {
        QXTextFormat::SHOW_SHADOW = halo;
        for (const Shape& shape : shapes) {
            std::vector<std::uint32_t> surface(static_cast<std::size_t>(shape.surfaceWidth) * shape.surfaceHeight);
            for (std::uint32_t& pixel : surface) {
                const std::uint32_t pick = next() % 10;
                const std::uint32_t alpha = pick < 6 ? 0 : pick == 6 ? 1 : pick == 7 ? 2 : 0xFF;
                pixel = alpha << 24 | (next() & 0xFFFFFF);
            }
            QXTextHalo::copy(surface.data(), shape.surfaceWidth, shape.surfaceHeight, shape.width, shape.height, format,
                             &bitmap);
            ASSERT_EQ(bitmap.getWidth(), shape.width + 3);
            ASSERT_EQ(bitmap.getHeight(), shape.height + 4);
            auto at = [&](int x, int y) -> std::uint32_t {
                if (x >= shape.surfaceWidth || y >= shape.surfaceHeight)
                    return 0;
                return surface[static_cast<std::size_t>(y) * shape.surfaceWidth + x];
            };
            for (int y = 0; y < bitmap.getHeight(); ++y)
                for (int x = 0; x < bitmap.getWidth(); ++x) {
                    const std::uint32_t drawn = at(x + 1, y + 1);
                    unsigned sum = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx)
                            sum += at(x + dx, y + dy) >> 24;
                    const std::uint32_t expected = (drawn >> 24) ? drawn : (halo && sum >= 2) ? shadow : format.bkColor;
                    ASSERT_EQ(bitmap.getPixel(x, y), expected) << "halo " << halo << " surface " << shape.surfaceWidth
                                                               << "x" << shape.surfaceHeight << " at " << x << "," << y;
                }
        }
    }
}

// A glyph drawn over pixels that are already there: each takes the glyph's
// colour with its coverage "over" what was under it (straight alpha), both
// where nothing was drawn in the row yet and where glyph edges meet ink, for
// an opaque and a half-transparent colour.
TEST_F(TextRasterTest, GlyphsBlendOverWhatIsAlreadyDrawn)
{
    D3DXFONT_DESCA desc{};
    desc.Height = 20;
    std::strcpy(desc.FaceName, "SimSun");
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirectA(nullptr, &desc, &font), D3D_OK);
    const int width = 48;
    const int height = 28;
    auto draw = [&](std::vector<std::uint32_t>& pixels, D3DCOLOR color) {
        D3DLOCKED_RECT target;
        target.Pitch = width * 4;
        target.pBits = pixels.data();
        RECT rect = {2, 2, width, height};
        font->DrawTextToBitsA(&target, width, height, "W@", 2, &rect, DT_SINGLELINE, color);
    };
    // The coverage: an opaque colour on an empty surface.
    std::vector<std::uint32_t> coverage(static_cast<std::size_t>(width) * height, 0u);
    draw(coverage, 0xFFFFFFFFu);
    int partial = 0;
    for (std::uint32_t pixel : coverage)
        partial += (pixel >> 24) > 0 && (pixel >> 24) < 255;
    ASSERT_GT(partial, 10);

    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (D3DCOLOR color : {0xFF3366CCu, 0x80C08040u}) {
        // The top half holds colour with no alpha, the bottom half ink of
        // every alpha.
        std::vector<std::uint32_t> under(coverage.size());
        for (std::size_t i = 0; i < under.size(); ++i) {
            const std::uint32_t alpha = static_cast<int>(i) / width < height / 2 ? 0 : next() % 256;
            under[i] = alpha << 24 | (next() & 0xFFFFFF);
        }
        std::vector<std::uint32_t> pixels = under;
        draw(pixels, color);
        const std::uint32_t rgb = color & 0xFFFFFF;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t a = ((coverage[i] >> 24) * (color >> 24) + 127) / 255;
            const std::uint32_t below = under[i];
            std::uint32_t expected = below;
            if (a != 0 && (a == 255 || (below >> 24) == 0)) {
                expected = a << 24 | rgb;
            } else if (a != 0) {
                const std::uint32_t keep = (below >> 24) * (255 - a) / 255;
                const std::uint32_t alpha = a + keep;
                expected = alpha << 24;
                for (int shift = 0; shift < 24; shift += 8)
                    expected |= (((rgb >> shift) & 0xFF) * a + ((below >> shift) & 0xFF) * keep) / alpha << shift;
            }
            ASSERT_EQ(pixels[i], expected)
                << std::hex << "colour " << color << " at " << std::dec << i % width << "," << i / width;
        }
    }
    font->Release();
}

TEST_F(TextRasterTest, RichTextLinesTakeTheLargestSize)
{
    raster.rasterizeRichText("#s20,big#n#Ssmall", format, &bitmap, nullptr);
    // Both lines 22 high; big 30 wide at 20, small 30 at 12.
    EXPECT_EQ(bitmap.getWidth(), 33);
    EXPECT_EQ(bitmap.getHeight(), 48);
    // small is drawn with its top at 34 in the surface, 33 in the bitmap;
    // above it, big's descent ends well before.
    EXPECT_EQ(inked(bitmap, 0, 29, bitmap.getWidth(), 33), 0);
    EXPECT_GT(inked(bitmap, 0, 33, bitmap.getWidth(), 48), 10);
}

TEST_F(TextRasterTest, RichTextEscapesAndColours)
{
    struct Case {
        const char* rich;
        const char* plain;
        // Runs cut by a code advance by the byte count, not by the bold
        // glyphs' own advance: only one run draws as the plain text in bold.
        bool oneRun;
    };
    // With the switch that makes all text bold, "#B" and "#o" leave the
    // glyphs bold: only what "#b" began ends.
    const Case same[] = {{"50##", "50#", false},     {"#x", "x", true},    {"ab#", "ab#", true},
                         {"#b#Bab#u#U", "ab", true}, {"#Bab", "ab", true}, {"#oab", "ab", true},
                         {"#i#Iab", "ab", true}};
    QXBitmapData expected;
    for (bool showBold : {false, true}) {
        QXTextFormat::SHOW_BOLD = showBold;
        for (const Case& c : same) {
            if (showBold && !c.oneRun)
                continue;
            raster.rasterizeRichText(c.rich, format, &bitmap, nullptr);
            raster.rasterizeText(c.plain, format, &expected);
            ASSERT_EQ(bitmap.getWidth(), expected.getWidth()) << c.rich;
            ASSERT_EQ(bitmap.getHeight(), expected.getHeight()) << c.rich;
            // The rich rasteriser draws one pixel further left.
            for (int y = 0; y < expected.getHeight(); ++y)
                for (int x = 0; x + 1 < expected.getWidth(); ++x)
                    ASSERT_EQ(bitmap.getPixel(x, y), expected.getPixel(x + 1, y))
                        << c.rich << " all bold " << showBold << " at " << x << "," << y;
        }
    }
    QXTextFormat::SHOW_BOLD = false;
    format.color = 0xFF0000;
    raster.rasterizeRichText("#c00FF00,green#Cwhite", format, &bitmap, nullptr);
    // green covers 5 cells from x 1, white the next 5.
    bool green = false;
    bool red = false;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            uint32_t p = bitmap.getPixel(x, y);
            if (!(p >> 24))
                continue;
            if (x < 31) {
                EXPECT_EQ(p & 0xFFFFFFu, 0x00FF00u) << x;
                green = true;
            } else {
                EXPECT_EQ(p & 0xFFFFFFu, 0xFF0000u) << x;
                red = true;
            }
        }
    EXPECT_TRUE(green && red);
}

// The colour of "#c" is hexadecimal, with or without the "0x" the UI writes
// its spans with; at most eight digits, drawn opaque.
TEST_F(TextRasterTest, ColourSpansTakeTheirDigitsWithOrWithoutThePrefix)
{
    struct Case {
        const char* rich;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"#c0x00FF00,green", 0x00FF00}, {"#c0X00ff00,green", 0x00FF00}, {"#c00FF00,green", 0x00FF00},
        {"#c0x7fbf00,green", 0x7FBF00}, {"#c80FF0000,green", 0xFF0000}, {"#c0x80123456,green", 0x123456},
        {"#c0x,green", 0x000000},       {"#c,green", 0x000000},
    };
    format.color = 0xFFFFFF;
    for (const Case& c : cases) {
        raster.rasterizeRichText(c.rich, format, &bitmap, nullptr);
        int inkedPixels = 0;
        for (int y = 0; y < bitmap.getHeight(); ++y)
            for (int x = 0; x < bitmap.getWidth(); ++x) {
                const std::uint32_t p = bitmap.getPixel(x, y);
                if (!(p >> 24))
                    continue;
                ++inkedPixels;
                ASSERT_EQ(p & 0xFFFFFFu, c.colour) << c.rich << " at " << x << "," << y;
            }
        EXPECT_GT(inkedPixels, 10) << c.rich;
    }
}

TEST_F(TextRasterTest, RichTextLinkRecords)
{
    std::vector<QXRichTextLink> links;
    format.color = 0x123456;
    raster.rasterizeRichText("#lid,Click#L", format, &bitmap, &links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].index, 0);
    EXPECT_EQ(links[0].source, "id");
    EXPECT_EQ(links[0].x, 0.0f);
    EXPECT_EQ(links[0].y, 2.0f);  // line height 14 - size 12
    EXPECT_EQ(links[0].height, 12.0f);
    EXPECT_EQ(links[0].width, 30.0f);
    EXPECT_EQ(links[0].normalColor, -1);
    EXPECT_EQ(links[0].hoverColor, -1);
    EXPECT_FALSE(links[0].hasRun);
    EXPECT_GT(inked(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight()), 10);

    raster.rasterizeRichText("#lcFF0000:target,Go#L", format, &bitmap, &links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].source, "target");
    EXPECT_EQ(links[0].normalColor, 0x123456);
    EXPECT_EQ(links[0].hoverColor, 0xFF0000);
    EXPECT_EQ(links[0].width, 12.0f);
    ASSERT_TRUE(links[0].hasRun);
    EXPECT_EQ(links[0].runText, "Go");
    EXPECT_EQ(links[0].runFormat.color, 0x123456u);
    // Go has a field of its own: nothing of it is in the raster.
    EXPECT_EQ(inked(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight()), 0);

    raster.rasterizeRichText("#lid,ab#bcd#L", format, &bitmap, &links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].index, 0);
    EXPECT_EQ(links[1].index, 0);
    EXPECT_EQ(links[1].source, "id");
    EXPECT_EQ(links[0].normalColor, -1);
    EXPECT_EQ(links[1].normalColor, 0x123456);
    EXPECT_EQ(links[1].x, 12.0f);
    EXPECT_FALSE(links[0].hasRun);
    ASSERT_TRUE(links[1].hasRun);
    EXPECT_EQ(links[1].runText, "cd");
    EXPECT_TRUE(links[1].runFormat.bold);
    // ab is drawn, cd is not.
    EXPECT_GT(inked(bitmap, 0, 0, 13, bitmap.getHeight()), 4);
    EXPECT_EQ(inked(bitmap, 14, 0, bitmap.getWidth(), bitmap.getHeight()), 0);

    // A link left open keeps no record of its last segment.
    raster.rasterizeRichText("#lid,open", format, &bitmap, &links);
    EXPECT_TRUE(links.empty());
    // Links of the second and later lines count on; without a list they are
    // drawn as text.
    raster.rasterizeRichText("#la,x#L#n#lb,yy#L", format, &bitmap, &links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].index, 1);
    EXPECT_EQ(links[1].y, 16.0f);
    EXPECT_EQ(links[1].width, 12.0f);
    raster.rasterizeRichText("#lcFF0000:target,Go#L", format, &bitmap, nullptr);
    EXPECT_GT(inked(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight()), 4);
}

TEST_F(TextRasterTest, HostileMarkupStaysInBounds)
{
    const char* texts[] = {
        "#s999999999,x",      "#s-50,abc#n#s0,d", "#c,#f,#l,#L", "#lc", "#lcFF,x", "#s20",
        "#fno such face,abc", "#n#n#n#n",         "\xD6",        "#",   "##",      "#lc123456",
        "#s1024,x#s1025,y#S",
    };
    std::vector<QXRichTextLink> links;
    for (const char* text : texts) {
        raster.rasterizeRichText(text, format, &bitmap, &links);
        EXPECT_LE(bitmap.getWidth(), 1024) << text;
        EXPECT_LE(bitmap.getHeight(), 1024) << text;
        raster.rasterizeText(text, format, &bitmap);
    }
    format.size = 1 << 30;
    raster.rasterizeText("abc", format, &bitmap);
    EXPECT_LE(bitmap.getWidth(), 1024);
    format.size = -5;
    raster.rasterizeText("abc", format, &bitmap);
    EXPECT_LE(bitmap.getHeight(), 1024);
}

// A byte that opens a double-byte character but is not followed by a second
// byte is a character of its own (one that does not convert): the byte after
// it is drawn in its own cell, as the single-byte character it is. 0x80
// opens nothing.
TEST_F(TextRasterTest, ALoneLeadByteLeavesTheNextCharacterToItself)
{
    format.color = 0x00FF00;
    // The second character's cell, in bitmap columns (the first cell is
    // columns 2 to 8).
    auto secondCell = [&](const std::string& text) {
        raster.rasterizeText(text.c_str(), format, &bitmap);
        std::vector<uint32_t> cell;
        for (int y = 0; y < bitmap.getHeight(); ++y)
            for (int x = 8; x < 14; ++x)
                cell.push_back(bitmap.getPixel(x, y));
        return cell;
    };
    for (const char* digit : {"1", "7", "A", "@", "\\"}) {
        SCOPED_TRACE(digit);
        const std::vector<uint32_t> alone = secondCell(std::string(" ") + digit);
        ASSERT_GT(std::count_if(alone.begin(), alone.end(), [](uint32_t p) { return (p >> 24) != 0; }), 3);
        for (const char* first : {"\xD6", "\x80", "\xFF"}) {
            if (std::string(first) == "\xD6" && (digit[0] == 'A' || digit[0] == '@' || digit[0] == '\\'))
                continue;  // a second byte: the pair is one character
            SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(first[0])));
            EXPECT_TRUE(secondCell(std::string(first) + digit) == alone);
        }
    }
}

// The measure the text fields take without rasterising is the size the
// raster gets, for plain and rich texts alike.
TEST_F(TextRasterTest, MeasuresAgreeWithTheRasters)
{
    struct Case {
        const char* text;
        int size;
        bool bold;
        bool showBold;
    };
    const Case cases[] = {
        {"AB", 12, false, false},
        {"AB", 12, true, false},
        {"AB", 12, false, true},
        {"a\n\nb", 12, false, false},
        {"ab\n", 16, false, false},
        {"", 12, false, false},
        {"\xD6\xD0\xCE\xC4\n\xD6", 12, false, false},
        {"abc", -5, false, false},
        {"abc", 1 << 30, false, false},
        {"#s30,big#n#s-50,small#Sx#o", 12, false, false},
        {"#lcFF0000:a,link#L and #lid,more#n#c00FF00,#b#ibold#B#I", 14, true, false},
        {"#s20", 12, false, false},
        {"#n#n#n", 12, false, false},
        {"#", 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        format.size = c.size;
        format.bold = c.bold;
        QXTextFormat::SHOW_BOLD = c.showBold;
        raster.rasterizeText(c.text, format, &bitmap);
        const QXTextRasterizer::BitmapSize plain = QXTextRasterizer::measureText(c.text, format);
        EXPECT_EQ(plain.width, bitmap.getWidth());
        EXPECT_EQ(plain.height, bitmap.getHeight());
        raster.rasterizeRichText(c.text, format, &bitmap, nullptr);
        const QXTextRasterizer::BitmapSize rich = QXTextRasterizer::measureRichText(c.text, format);
        EXPECT_EQ(rich.width, bitmap.getWidth());
        EXPECT_EQ(rich.height, bitmap.getHeight());
    }
}

// Codes inside a long link cut it into a segment each: the segments share
// the link's source, so the records cost the codes plus the source, not the
// codes times the source.
TEST_F(TextRasterTest, LinkSegmentsShareTheSource)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator hooks";
    const std::string source(20000, 's');
    std::string text = "#l" + source + ",";
    for (int i = 0; i < 2000; ++i)
        text += "x#b";
    text += "x#L";
    std::vector<QXRichTextLink> links;
    PeakLiveBytes::reset();
    raster.rasterizeRichText(text.c_str(), format, &bitmap, &links);
    const std::size_t peak = PeakLiveBytes::get();
    ASSERT_EQ(links.size(), 2001u);
    for (const QXRichTextLink& link : links) {
        EXPECT_EQ(link.index, 0);
        EXPECT_EQ(link.source.size(), source.size());
        EXPECT_TRUE(link.source.sharedWith(links[0].source));
    }
    // The raster is 12,033 x 18 pixels cut to 1,024 wide: 74 KB.
    EXPECT_LE(peak, 64 * text.size() + (1u << 20));
}

// Records and the fields of hover-coloured runs are bounded whatever the
// codes: past the records' bound the text is drawn plainly, and past the
// fields' count or pixels a run is drawn into the text's raster.
TEST_F(TextRasterTest, LinkRecordsAndRunFieldsAreBounded)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t records;
        std::size_t fields;
        bool someRunsDrawn;
    };
    auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::size_t most = QXTextRasterizer::kMaxLinkRecords;
    const std::size_t fields = QXTextRasterizer::kMaxRunFields;
    // What comes past a bound is drawn where the raster reaches: on the
    // lines below the runs of the first line.
    const Case cases[] = {
        {"one-character coloured runs", "#lcFF0000:s," + repeat("x#b", fields + 10) + "#nxyz#L", fields + 11, fields,
         true},
        {"more segments than records", "#lcFF0000:s," + repeat("x#b", most + 10) + "#L", most, fields, false},
        {"plain links", repeat("#la,x#L", most) + "#n" + repeat("#la,x#L", 10), most, 0, true},
        // Segments that show nothing spend none of the records' room.
        {"codes one after another", "#lc00FF00:s," + repeat("#b#B", most) + "x#L", 1, 1, false},
        // Runs of 1,024 x 18 pixels, one a line: 56 fit in a million pixels,
        // the others are drawn into the raster.
        {"wide runs", "#lcFF0000:s," + repeat(std::string(300, 'x') + "#n", 70) + "#L", 70, 56, true},
        {"a few runs", "#lcFF0000:s," + repeat("xy#b", 10) + "#L", 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QXRichTextLink> links;
        raster.rasterizeRichText(c.text.c_str(), format, &bitmap, &links);
        EXPECT_EQ(links.size(), c.records);
        long long pixels = 0;
        std::size_t runs = 0;
        for (const QXRichTextLink& link : links) {
            if (!link.hasRun)
                continue;
            ++runs;
            const QXTextRasterizer::BitmapSize size =
                QXTextRasterizer::measureText(link.runText.c_str(), link.runFormat);
            pixels += static_cast<long long>(size.width) * size.height;
            EXPECT_LE(link.runFormat.fontName.size(), 31u);
        }
        EXPECT_EQ(runs, c.fields);
        EXPECT_LE(pixels, QXTextRasterizer::kMaxRunFieldPixels);
        EXPECT_EQ(inked(bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight()) > 0, c.someRunsDrawn);
    }
}

}  // namespace
