// The D3DX 9-shaped helpers: shader compiling with constant tables, and image
// files in memory (PNG, JPEG, DDS) to and from textures.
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

// Writes level 0 as PNG or JPEG.
HRESULT D3DXSaveTextureToFileA(LPCSTR path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette);
