#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/QXRichTextLink.h"
#include "render/QXTextFormat.h"

class QXBitmapData;
class ID3DXFont;

// Turns text into pixels: plain text in one format, or text with inline
// mark-up ("#n" line break, "#s12," size, "#c0xFF0000," colour, "#f...,"
// face, "#b" bold, "#i" italic, "#u" underline, the capitals ending them,
// "#o" all back, "#l...," and "#lcRRGGBB?...," links, "#L", "##"). Glyphs
// are laid out by byte count: a byte is half the font size wide (one pixel
// more in bold). The text is drawn into a scratch surface of the text's
// rectangle (at most 1024 on a side) and copied into the bitmap with an
// optional one-pixel halo; pixels outside the surface count as transparent.
class QXTextRasterizer {
public:
    QXTextRasterizer();
    ~QXTextRasterizer();
    QXTextRasterizer(const QXTextRasterizer&) = delete;
    QXTextRasterizer& operator=(const QXTextRasterizer&) = delete;

    // Lines split at "\n" (a final one ends the last line), line advance
    // size + 2. The bitmap is resized and filled (3 x 4 and blank for an
    // empty text, which measures 0 x 0).
    void rasterizeText(const char* text, const QXTextFormat& format, QXBitmapData* bitmap);
    // With links: the list is emptied and refilled with a record per link
    // segment (records of width 0 removed). Without (null), links are drawn
    // as plain text and nothing is recorded.
    void rasterizeRichText(const char* text, const QXTextFormat& format, QXBitmapData* bitmap,
                           std::vector<QXRichTextLink>* links);

    // The bitmap size the two calls above give a text, without drawing it
    // (0 on a side when they give no pixels): a text nobody sees yet costs
    // its measure only.
    struct BitmapSize {
        int width = 0;
        int height = 0;
    };
    static BitmapSize measureText(const char* text, const QXTextFormat& format);
    static BitmapSize measureRichText(const char* text, const QXTextFormat& format);

    // Link segments one rich text records at most; past them links are
    // drawn as plain text. Records are counted by the codes of a text, and a
    // link cut by a code every two bytes makes one per two bytes.
    static constexpr std::size_t kMaxLinkRecords = 16384;
    // Hover-coloured runs given a text field of their own (the owner makes
    // one, with a raster, for each), and the pixels those rasters take in
    // all, each counted at the size its raster will have (a run can be as
    // large as the whole text). Past either, a run is drawn into the text's
    // own raster: its link still answers the pointer, it only recolours no
    // more.
    static constexpr std::size_t kMaxRunFields = 1024;
    static constexpr long long kMaxRunFieldPixels = 1024 * 1024;

    // Rasterisations so far (tests count the work a text field causes).
    int count() const { return mCount; }
    // Bytes the scratch surface holds between rasterisations.
    std::size_t scratchBytes() const { return mSurface.capacity() * sizeof(std::uint32_t); }
    // The largest scratch surface kept for the next text (a label's, many
    // times over); a larger one goes once its text is copied out.
    static constexpr std::size_t kKeptScratchPixels = 256 * 256;

private:
    struct Style {
        std::string face;
        int size = 0;
        unsigned int color = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };
    class Font;
    struct Measure {
        long long width = 0;
        long long height = 0;
    };
    // The first pass of each kind of text: the width W and height H the
    // layout gives it (the bitmap is W + 3 x H + 4); lineHeights, when
    // asked for, gets the height of every line of a rich text.
    static Measure measurePlain(const std::string& source, const QXTextFormat& format);
    static Measure measureRich(const std::string& source, const QXTextFormat& format,
                               std::vector<long long>* lineHeights);

    // The font of a description: the one of the last plain text when it
    // matches (labels mostly repeat one format), else made anew.
    Font& fontFor(const std::string& face, int size, bool bold, bool italic);
    // Clears the scratch surface for a text of W x H.
    void prepareSurface(long long width, long long height);
    // Copies the surface's text into the bitmap, then lets a large surface go:
    // a page of text would otherwise hold megabytes for the rest of the run.
    void finishSurface(long long width, long long height, const QXTextFormat& format, QXBitmapData* bitmap);
    void drawRun(Font& font, const char* text, std::size_t bytes, int left, int top, long long right, long long bottom,
                 unsigned int color, bool underline);

    std::vector<std::uint32_t> mSurface;
    int mSurfaceWidth = 0;
    int mSurfaceHeight = 0;
    int mCount = 0;
    std::unique_ptr<Font> mFont;
    Style mFontStyle;
};
