// The font behind D3DXCreateFontIndirectA.
#pragma once

#include <memory>

#include "AnsiCharacters.h"
#include "GlyphSet.h"
#include "d3d9/D3DX9.h"

namespace d3dxfont {

// Holds just the description, the counter and a shared glyph set, so making one is cheap when the
// set already exists.
class FreeTypeFont final : public ID3DXFont {
public:
    FreeTypeFont(const D3DXFONT_DESCA& desc, std::shared_ptr<GlyphSet> glyphs);

    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override;
    HRESULT GetDescA(D3DXFONT_DESCA* desc) override;
    INT DrawTextToBitsA(const D3DLOCKED_RECT* target, UINT width, UINT height, LPCSTR text, INT count, RECT* rect,
                        DWORD format, D3DCOLOR color) override;

private:
    D3DXFONT_DESCA mDesc;
    std::shared_ptr<GlyphSet> mGlyphs;
    AnsiCharacters mCharacters;
    // Starts at one: the creator owns that reference and gives it up through Release().
    ULONG mRefs = 1;
};

}  // namespace d3dxfont
