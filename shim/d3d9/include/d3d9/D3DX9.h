// The D3DX 9-shaped helpers: shader compiling with constant tables, image
// files in memory (PNG, JPEG, DDS) to and from textures, and fonts.
//
// Shader texts are GLSL 3.30 bodies written for this layer: no #version line
// (the layer adds it), vertex inputs declared `layout(location = n) in` for
// the declaration element of usage index n, the pixel stage writing the
// predeclared `COLOR0`, samplers named with their register number last
// ("texture3" reads sampler 3). Matrices are set as D3DX sets them, for row
// vectors: a shader writes `vec4(p, 1.0) * mvpMatrix`.
#pragma once

#include "d3d9/D3D9.h"

typedef const char* D3DXHANDLE;

struct D3DXMATRIX : D3DMATRIX {};

struct D3DXVECTOR4 {
    float x, y, z, w;
};

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

class ID3DXInclude;

class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

enum D3DXREGISTER_SET : DWORD {
    D3DXRS_BOOL,
    D3DXRS_INT4,
    D3DXRS_FLOAT4,
    D3DXRS_SAMPLER,
};

struct D3DXCONSTANTTABLE_DESC {
    LPCSTR Creator;
    DWORD Version;
    UINT Constants;
};

struct D3DXCONSTANT_DESC {
    LPCSTR Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    UINT Rows;
    UINT Columns;
    UINT Elements;
};

// The uniforms one compiled stage declares. Setting one stores its value in
// the device's registers, shared by every program that declares the same
// name; a name the stage does not declare answers D3DERR_INVALIDCALL.
class ID3DXConstantTable : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
    // A handle for a top-level constant (parent null), or null when the
    // table has no constant of that name. Setting through the handle spares
    // the name compare.
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vectors,
                                   UINT count) = 0;
};

#define D3DXSHADER_DEBUG 0x00000001u
#define D3DX_DEFAULT (static_cast<UINT>(-1))
#define D3DX_FROM_FILE (static_cast<UINT>(-3))

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY;

BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion);

// Profiles "vs_*" and "ps_*" choose the stage. With a GL context current the
// text is compiled at once, so errors come back here as D3DX's do; messages
// (errors, or warnings on success) go to *errors.
HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include, LPCSTR entry,
                          LPCSTR profile, DWORD flags, ID3DXBuffer** code, ID3DXBuffer** errors,
                          ID3DXConstantTable** constants);

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Decodes PNG, JPEG or DDS into a new texture holding level 0. Decoded images
// become A8R8G8B8; DXT-compressed DDS data stays block-compressed on the GPU,
// which samples to the same texels as a decoded copy.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);

// Level 0 as PNG or JPEG, into a new buffer the caller releases.
HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY* palette);

// Writes level 0 as PNG or JPEG.
HRESULT D3DXSaveTextureToFileA(LPCSTR path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette);

// Fonts. D3DXCreateFontIndirectA stands in for D3DX's GDI fonts with glyphs
// from FreeType. The face name is read in the ANSI code page (win32/WinNls.h)
// and mapped from the names content uses (the GBK name of SimSun, "SimSun",
// "Microsoft YaHei", "Arial", ...) to installed families; WenQuanYi Micro Hei
// is the CJK fallback, for unknown names and for every glyph the mapped face
// lacks. Height is the em in pixels. Characters are laid out in the cells the
// engine's text layout counts with: a single-byte character of the code page
// is Height / 2 wide, a double-byte one Height, plus one pixel per byte for
// weights of FW_BOLD and up; a glyph wider than its cell is narrowed to it.
// Fonts made with the same description share their glyphs.
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0

#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_SINGLELINE 0x00000020u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u

struct D3DXFONT_DESCA {
    INT Height;
    UINT Width;
    UINT Weight;
    UINT MipLevels;
    BOOL Italic;
    BYTE CharSet;
    BYTE OutputPrecision;
    BYTE Quality;
    BYTE PitchAndFamily;
    CHAR FaceName[LF_FACESIZE];
};

class ID3DXFont : public IUnknown {
public:
    virtual HRESULT GetDescA(D3DXFONT_DESCA* desc) = 0;
    // Where D3DX draws into the device's render target (to be read back), this
    // layer draws into the pixels of a locked A8R8G8B8 surface of width x
    // height: the same pixels without a trip through the GPU. Draws count
    // bytes of text (-1: up to the terminator) from the rectangle's top left,
    // clipped to the rectangle (unless DT_NOCLIP) and the surface, in colour's
    // red, green and blue with each glyph's coverage times colour's alpha as
    // alpha, over what the surface holds. A line feed starts a new line
    // unless DT_SINGLELINE is given. With DT_CALCRECT nothing is drawn and the
    // rectangle's right and bottom are set to the text's extent. Answers the
    // height of the text, 0 when nothing could be laid out.
    virtual INT DrawTextToBitsA(const D3DLOCKED_RECT* target, UINT width, UINT height, LPCSTR text, INT count,
                                RECT* rect, DWORD format, D3DCOLOR color) = 0;
};

// device may be null: fonts draw on the CPU. Fails with D3DERR_INVALIDCALL
// for a Height below 1 or above 1024.
HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc, ID3DXFont** font);
