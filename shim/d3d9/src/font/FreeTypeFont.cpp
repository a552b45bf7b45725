/*
 * Creates fonts and draws their text straight into locked 32-bit pixels. D3DXCreateFontIndirectA
 * checks the description and takes a shared glyph set from the library. DrawTextToBitsA then walks
 * the text one character at a time, moving a pen in 1/64 pixel by fixed cell widths, and passes
 * each visible glyph to blendGlyph. Both hold the library's mutex while they use the shared glyph
 * state. Measuring follows the same walk without drawing, so its size agrees with what drawing
 * would advance.
 */
#include "FreeTypeFont.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "FontLibrary.h"

namespace d3dxfont {

namespace {

// Straight-alpha "over" of a coverage of a (1..254 after scaling) in rgb
// onto a pixel that already has some alpha.
std::uint32_t blendOver(std::uint32_t a, std::uint32_t rgb, std::uint32_t under)
{
    // The share of the old pixel that still shows. With a = 128 over an alpha of 128, keep is 128
    // * 127 / 255 = 63 and outAlpha is 191. As a is at least 1, the division by outAlpha below is
    // never by zero.
    std::uint32_t keep = (under >> 24) * (255 - a) / 255;
    std::uint32_t outAlpha = a + keep;
    std::uint32_t out = outAlpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        std::uint32_t top = (rgb >> shift) & 0xFF;
        std::uint32_t bottom = (under >> shift) & 0xFF;
        // Colours are weighted by their alphas and divided by the sum, because the surface stores
        // them unpremultiplied.
        out |= ((top * a + bottom * keep) / outAlpha) << shift;
    }
    return out;
}

// One row of an opaque colour: the coverage is the alpha as it stands. Where
// nothing is drawn under the row yet (the usual case: glyphs in cells of
// their own), every pixel is kept or replaced, without branches; only rows
// that land on drawn pixels take the full blend.
inline void blendOpaqueRow(const std::uint8_t* source, std::uint32_t* row, int count, std::uint32_t rgb)
{
    // OR-ing the pixels together leaves the top byte zero exactly when every alpha in the row is
    // zero, so one test covers the whole row.
    std::uint32_t drawn = 0;
    for (int x = 0; x < count; ++x)
        drawn |= row[x];
    if ((drawn >> 24) == 0) {
        for (int x = 0; x < count; ++x) {
            const std::uint32_t a = source[x];
            row[x] = a != 0 ? (a << 24) | rgb : row[x];
        }
        return;
    }
    for (int x = 0; x < count; ++x) {
        const std::uint32_t a = source[x];
        const std::uint32_t under = row[x];
        if (a == 0)
            continue;
        // Full coverage hides what is below, and a pixel of zero alpha has no colour to mix in;
        // both are plain writes.
        row[x] = (a == 255 || (under >> 24) == 0) ? (a << 24) | rgb : blendOver(a, rgb, under);
    }
}

// Draws a glyph's coverage in one colour over the surface's pixels
// (A8R8G8B8, straight alpha), inside the clip.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void blendGlyph(const Glyph& glyph, int originX, int originY, const D3DLOCKED_RECT& target, const RECT& clip,
                D3DCOLOR color)
{
    const std::uint32_t alphaScale = color >> 24;
    const std::uint32_t rgb = color & 0x00FFFFFFu;
    // The glyph's box is cut to the clip. An empty overlap leaves the end at or before the start,
    // and the loops do not run.
    int x0 = std::max<int>(originX, clip.left);
    int y0 = std::max<int>(originY, clip.top);
    int x1 = std::min<int>(originX + glyph.width, clip.right);
    int y1 = std::min<int>(originY + glyph.rows, clip.bottom);
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target.pBits) +
                                                     static_cast<std::ptrdiff_t>(y) * target.Pitch);
        // Coverage is packed with no row padding, so the first visible sample is found from the
        // rows and columns that the clip cut off.
        const std::uint8_t* source =
            &glyph.coverage[static_cast<std::size_t>(y - originY) * glyph.width + (x0 - originX)];
        if (alphaScale == 255) {
            if (x1 > x0)
                blendOpaqueRow(source, row + x0, x1 - x0, rgb);
            continue;
        }
        for (int x = x0; x < x1; ++x, ++source) {
            // Scales coverage by the colour's alpha, rounding to nearest: 255 at alpha 128 gives
            // (32640 + 127) / 255 = 128, while 1 at alpha 127 gives 254 / 255 = 0 and is skipped.
            std::uint32_t a = (*source * alphaScale + 127) / 255;
            if (a == 0)
                continue;
            std::uint32_t under = row[x];
            if (a == 255 || (under >> 24) == 0) {
                row[x] = (a << 24) | rgb;
                continue;
            }
            row[x] = blendOver(a, rgb, under);
        }
    }
}

}  // namespace

FreeTypeFont::FreeTypeFont(const D3DXFONT_DESCA& desc, std::shared_ptr<GlyphSet> glyphs)
    : mDesc(desc), mGlyphs(std::move(glyphs))
{
}

ULONG FreeTypeFont::Release()
{
    // The count is copied first because the member is gone once the object deletes itself.
    ULONG left = --mRefs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FreeTypeFont::GetDescA(D3DXFONT_DESCA* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = mDesc;
    return D3D_OK;
}

INT FreeTypeFont::DrawTextToBitsA(const D3DLOCKED_RECT* target, UINT width, UINT height, LPCSTR text, INT count,
                                  RECT* rect, DWORD format, D3DCOLOR color)
{
    // Measuring needs no target, so the pixels are required just for drawing.
    bool measureOnly = (format & DT_CALCRECT) != 0;
    if (!text || !rect || (!measureOnly && (!target || !target->pBits)))
        return 0;
    // A negative count means the text ends at its terminator; otherwise exactly count bytes are
    // walked.
    std::size_t length = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
    // The surface bounds apply even with DT_NOCLIP, which lifts just the caller's rectangle. This
    // keeps writes inside the given width and height.
    RECT clip = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (!(format & DT_NOCLIP)) {
        clip.left = std::max(clip.left, rect->left);
        clip.top = std::max(clip.top, rect->top);
        clip.right = std::min(clip.right, rect->right);
        clip.bottom = std::min(clip.bottom, rect->bottom);
    }
    bool singleLine = (format & DT_SINGLELINE) != 0;
    const int lineHeight = mDesc.Height;
    // Pen positions are in 1/64 pixel, so half-pixel cells add up without rounding drift.
    const long left = static_cast<long>(rect->left) * 64;
    long penX = left;
    long widest = 0;
    int lineTop = rect->top;
    int lines = length > 0 ? 1 : 0;

    std::lock_guard<std::mutex> hold(FontLibrary::instance().mutex());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < length) {
        std::size_t size = mCharacters.length(bytes + at, length - at);
        const unsigned char* character = bytes + at;
        // Advanced before the branches below, so their continue statements cannot stall the loop.
        at += size;
        // Under DT_SINGLELINE a newline is not a break: it falls through and takes up a cell. A
        // trailing newline otherwise counts as one more line, so "ab\n" is two lines high.
        if (size == 1 && *character == '\n' && !singleLine) {
            widest = std::max(widest, penX - left);
            penX = left;
            lineTop += lineHeight;
            ++lines;
            continue;
        }
        if (size == 1 && *character == '\r')
            continue;
        long cell = mGlyphs->cellWidth(size);
        // Glyphs reach at most a line's height outside their cell (italics,
        // descents): those farther out of the clip are not even rendered.
        bool inClip = clip.left < clip.right && clip.top < clip.bottom && lineTop - lineHeight < clip.bottom &&
                      lineTop + 2 * lineHeight > clip.top && (penX + cell) / 64 + lineHeight > clip.left &&
                      penX / 64 - lineHeight < clip.right;
        if (!measureOnly && inClip) {
            std::uint32_t key = AnsiCharacters::key(character, size);
            // Decoding a character of a double-byte code page converts it:
            // only a glyph not yet made needs its code point.
            const Glyph* made = mGlyphs->find(key);
            // The reference stays valid until a later glyph() call empties a full set, so it is
            // used at once and not kept across characters.
            const Glyph& glyph = made ? *made : mGlyphs->glyph(key, mCharacters.decode(character, size), size);
            if (glyph.width > 0 && glyph.rows > 0) {
                // Rounds the pen to the nearest pixel: 480 is 7.5 pixels and becomes (480 + 32) >>
                // 6 = 8.
                int originX = static_cast<int>((penX + 32) >> 6) + glyph.left;
                int originY = lineTop + mGlyphs->ascent() - glyph.top;
                blendGlyph(glyph, originX, originY, *target, clip, color);
            }
        }
        // The pen moves by the cell whether or not the glyph was drawn, so clipped characters
        // still hold their place.
        penX += cell;
    }
    widest = std::max(widest, penX - left);
    if (measureOnly) {
        // Rounds the width up so the last partial pixel fits: three single-byte cells at height 15
        // are 3 * 480 = 1440 units, or 22.5 pixels, giving 23.
        rect->right = rect->left + static_cast<LONG>((widest + 63) / 64);
        rect->bottom = rect->top + lines * lineHeight;
    }
    return lines * lineHeight;
}

}  // namespace d3dxfont

HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc, ID3DXFont** font)
{
    if (!desc || !font)
        return D3DERR_INVALIDCALL;
    *font = nullptr;
    // The height divides up the line and sets the pixel size of the faces, so zero and negative
    // heights are refused here. The output pointer is already null by then.
    if (desc->Height < 1 || desc->Height > 1024)
        return D3DERR_INVALIDCALL;
    D3DXFONT_DESCA kept = *desc;
    // The caller's name may fill the whole array; ending the copy here also makes the description
    // returned by GetDescA a proper string.
    kept.FaceName[LF_FACESIZE - 1] = '\0';
    std::string ansiName(kept.FaceName, strnlen(kept.FaceName, LF_FACESIZE));
    // Weight is reduced to two styles: FW_BOLD and above are bold, and lighter weights draw as
    // regular.
    bool bold = desc->Weight >= FW_BOLD;
    std::shared_ptr<d3dxfont::GlyphSet> glyphs;
    {
        // The lock covers the look-up alone and is released before the font object is made.
        d3dxfont::FontLibrary& library = d3dxfont::FontLibrary::instance();
        std::lock_guard<std::mutex> hold(library.mutex());
        glyphs = library.glyphSet(ansiName, desc->Height, bold, desc->Italic != FALSE);
    }
    if (!glyphs)
        return E_FAIL;
    *font = new d3dxfont::FreeTypeFont(kept, std::move(glyphs));
    return D3D_OK;
}
