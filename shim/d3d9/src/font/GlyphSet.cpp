/*
 * Renders characters to coverage bitmaps with FreeType and caches them by key. The constructor
 * gives the set its own size object on each shared face and works out the baseline. glyph()
 * returns a cached entry or calls render(), which picks a face, fits the outline to the fixed
 * cell, applies the styles and copies the bitmap out. Loading changes the active size and the
 * glyph slot of a shared face, so calls must be serialised by the caller.
 */
#include "GlyphSet.h"

#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace d3dxfont {

namespace {

// A character set of one text rarely reaches this; past it the set starts
// over rather than grow without bound on hostile text.
constexpr std::size_t kMaxGlyphs = 8192;
// The slant of synthetic italics, as a 16.16 shear.
constexpr FT_Fixed kItalicShear = 0x3800;

// Faces are shared between sets of different heights, so each set needs its own size object. It is
// activated first because FT_Set_Pixel_Sizes acts on the face's active size.
FT_Size newSize(FT_Face face, int height)
{
    if (!face)
        return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0)
        return nullptr;
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    return size;
}

}  // namespace

GlyphSet::GlyphSet(std::shared_ptr<FaceHandle> primary, std::shared_ptr<FaceHandle> fallback, int height, bool bold,
                   bool italic)
    : mPrimaryHandle(std::move(primary)),
      mFallbackHandle(std::move(fallback)),
      mHeight(height),
      mBold(bold),
      mItalic(italic)
{
    mPrimary = mPrimaryHandle ? mPrimaryHandle->get() : nullptr;
    mFallback = mFallbackHandle ? mFallbackHandle->get() : nullptr;
    mPrimarySize = newSize(mPrimary, height);
    // A face without a usable size is dropped, so render() can test the face pointer alone.
    if (!mPrimarySize)
        mPrimary = nullptr;
    mFallbackSize = newSize(mFallback, height);
    if (!mFallbackSize)
        mFallback = nullptr;
    // The baseline divides the line's height as the face divides its
    // ascent and descent.
    FT_Face metrics = mPrimary ? mPrimary : mFallback;
    // The descender is normally negative, so the difference is the full extent. With 1638 and -410
    // the share is about 0.8, and a height of 20 puts the baseline at row 16.
    if (metrics && metrics->ascender - metrics->descender > 0) {
        double share = static_cast<double>(metrics->ascender) / (metrics->ascender - metrics->descender);
        mAscent = static_cast<int>(std::lround(height * share));
    } else {
        mAscent = height * 4 / 5;
    }
}

GlyphSet::~GlyphSet()
{
    // The handles are members and are released after this body, so the faces are still held while
    // their sizes are freed.
    if (mPrimarySize)
        FT_Done_Size(mPrimarySize);
    if (mFallbackSize)
        FT_Done_Size(mFallbackSize);
}

long GlyphSet::cellWidth(std::size_t bytes) const
{
    long extra = mBold ? 2 : 0;
    // Half an em per byte, in 1/64 pixel: one byte at height 16 is 512 units, or 8 pixels, and two
    // bytes are 16. Bold adds a pixel per byte.
    return static_cast<long>(bytes) * (mHeight + extra) * 32;
}

const Glyph* GlyphSet::find(std::uint32_t key) const
{
    if (key < 128)
        return mAscii[key];
    auto found = mGlyphs.find(key);
    return found != mGlyphs.end() ? &found->second : nullptr;
}

const Glyph& GlyphSet::glyph(std::uint32_t key, std::uint32_t codePoint, std::size_t bytes)
{
    if (const Glyph* made = find(key))
        return *made;
    if (mGlyphs.size() >= kMaxGlyphs) {
        mGlyphs.clear();
        // These entries point into the map just emptied and would dangle. References returned
        // earlier become invalid too.
        std::fill(std::begin(mAscii), std::end(mAscii), nullptr);
    }
    // Empty results are stored as well, so a character that cannot be drawn is not tried on each
    // use.
    const Glyph& made = mGlyphs.emplace(key, render(codePoint, bytes)).first->second;
    if (key < 128)
        mAscii[key] = &made;
    return made;
}

bool GlyphSet::load(FT_Face face, FT_Size size, FT_UInt index)
{
    // Another set may have left its own size active on this face, so it is set again before each
    // load.
    FT_Activate_Size(size);
    // Embedded bitmaps are refused because the slant, squeeze and bold steps work on outlines.
    return FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0;
}

Glyph GlyphSet::render(std::uint32_t codePoint, std::size_t bytes)
{
    Glyph out;
    if (codePoint < 0x20 || codePoint == 0x7F)
        return out;
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    FT_UInt index = 0;
    // Index 0 is the missing-glyph box, so the fallback is tried before giving up.
    if (mPrimary && (index = FT_Get_Char_Index(mPrimary, codePoint)) != 0) {
        face = mPrimary;
        size = mPrimarySize;
    } else if (mFallback && (index = FT_Get_Char_Index(mFallback, codePoint)) != 0) {
        face = mFallback;
        size = mFallbackSize;
    }
    if (!face || !load(face, size, index))
        return out;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        long cell = cellWidth(bytes);
        // The advance is 16.16 pixels; shifting by 10 gives 1/64 pixel, so 10 pixels (655360)
        // becomes 640.
        long advance = slot->linearHoriAdvance >> 10;
        // Wide glyphs are squeezed and narrow ones are never stretched: an advance of 640 in a
        // cell of 512 scales by 0.8.
        double scale = (advance > cell && advance > 0) ? static_cast<double>(cell) / advance : 1.0;
        FT_Matrix matrix;
        matrix.xx = static_cast<FT_Fixed>(scale * 0x10000);
        matrix.xy = mItalic ? kItalicShear : 0;
        matrix.yx = 0;
        matrix.yy = 0x10000;
        FT_Outline_Transform(&slot->outline, &matrix);
        if (mBold)
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
        // Narrower glyphs sit in the middle of their cell.
        long used = static_cast<long>(advance * scale) + (mBold ? 64 : 0);
        FT_Outline_Translate(&slot->outline, (cell - used) / 2, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return out;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    // A blank such as a space can have no buffer. It yields an empty glyph, and the pen still
    // moves by its cell.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer || bitmap.pitch < 0)
        return out;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.coverage.resize(static_cast<std::size_t>(out.width) * out.rows);
    for (int row = 0; row < out.rows; ++row) {
        // FreeType may pad its rows, so the source steps by pitch while the copy is packed to the
        // width.
        const unsigned char* source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        std::memcpy(&out.coverage[static_cast<std::size_t>(row) * out.width], source, out.width);
    }
    return out;
}

}  // namespace d3dxfont
