// The glyphs of one font description (faces, em size, bold, italic), made
// on first use and kept.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FaceHandle.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace d3dxfont {

// A glyph's coverage, placed relative to its cell: left is the offset of the
// first column from the cell's left edge, top the rows above the baseline.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;
};

class GlyphSet {
public:
    // primary may be null (no face found): every glyph comes from the
    // fallback then.
    GlyphSet(std::shared_ptr<FaceHandle> primary, std::shared_ptr<FaceHandle> fallback, int height, bool bold,
             bool italic);
    ~GlyphSet();
    GlyphSet(const GlyphSet&) = delete;
    GlyphSet& operator=(const GlyphSet&) = delete;

    int height() const { return mHeight; }
    bool bold() const { return mBold; }
    // Rows from the top of a line to its baseline.
    int ascent() const { return mAscent; }
    // The cell of a character of `bytes` bytes, in 1/64 pixel.
    long cellWidth(std::size_t bytes) const;
    // The glyph of a character (its bytes packed into key, its code point)
    // laid out in a cell for `bytes` bytes.
    const Glyph& glyph(std::uint32_t key, std::uint32_t codePoint, std::size_t bytes);
    // The glyph of a key already made, or null: no decoding needed to ask.
    const Glyph* find(std::uint32_t key) const;

private:
    Glyph render(std::uint32_t codePoint, std::size_t bytes);
    bool load(FT_Face face, FT_Size size, FT_UInt index);

    std::shared_ptr<FaceHandle> mPrimaryHandle;
    std::shared_ptr<FaceHandle> mFallbackHandle;
    FT_Face mPrimary = nullptr;
    FT_Face mFallback = nullptr;
    FT_Size mPrimarySize = nullptr;
    FT_Size mFallbackSize = nullptr;
    int mHeight;
    bool mBold;
    bool mItalic;
    int mAscent = 0;
    std::unordered_map<std::uint32_t, Glyph> mGlyphs;
    // ASCII, the bulk of most texts, without hashing: entries point into
    // mGlyphs (its nodes do not move) and are cleared with it.
    const Glyph* mAscii[128] = {};
};

}  // namespace d3dxfont
