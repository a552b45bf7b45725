// Scalar types, constants and plain structures of the Direct3D 9-shaped layer.
// Only what the renderer calls is declared; values follow the Direct3D 9 ABI
// so tables written against the real enumerations keep their meaning.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>

// Gives the device interface and the D3DX helpers their shared vocabulary: result codes, formats,
// flags, states and the structures passed by pointer. States travel through SetRenderState and
// SetSamplerState as bare DWORDs, so the compiler does not check that a value belongs to its
// state. The enumerations are DWORD-sized, except the vertex declaration ones, which are bytes to
// match the fields of D3DVERTEXELEMENT9.
typedef std::uint32_t ULONG;

#define D3D_SDK_VERSION 32
#define D3DX_SDK_VERSION 40

#define D3D_OK S_OK
// The error codes have the top bit set, so as signed HRESULTs they are negative and count as
// failures.
#define D3DERR_DEVICELOST static_cast<HRESULT>(0x88760868u)
#define D3DERR_DEVICENOTRESET static_cast<HRESULT>(0x88760869u)
#define D3DERR_NOTAVAILABLE static_cast<HRESULT>(0x8876086Au)
#define D3DERR_INVALIDCALL static_cast<HRESULT>(0x8876086Cu)
#define D3DERR_OUTOFVIDEOMEMORY static_cast<HRESULT>(0x8876017Cu)
#define D3DXERR_INVALIDDATA static_cast<HRESULT>(0x88760B59u)

// Packs the first character into the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844, which
// little-endian memory spells as "DXT1". The BYTE casts keep a negative char from spreading sign
// bits over the other characters.
#define D3DMAKEFOURCC(a, b, c, d)                                                                 \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) | \
     (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))

enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    // Named from the highest bits down, so a little-endian texel lies in memory as blue, green,
    // red, alpha.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_D24S8 = 75,
    D3DFMT_INDEX16 = 101,
    // The DXT formats store blocks of 4x4 texels, 8 bytes each for DXT1 and 16 for DXT3 and DXT5,
    // so their size is not counted per texel.
    D3DFMT_DXT1 = D3DMAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT3 = D3DMAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT5 = D3DMAKEFOURCC('D', 'X', 'T', '5'),
};

enum D3DPOOL : DWORD {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
};

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
};

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_DYNAMIC 0x00000200u

// Buffer lock flags: a discarding lock gives up what the buffer (or the range,
// for part of it) held; a no-overwrite lock promises to write only bytes no
// draw still waiting to run reads. Both are write-only.
#define D3DLOCK_NOOVERWRITE 0x00001000u
#define D3DLOCK_DISCARD 0x00002000u
// Surface lock flag: the caller only reads, so the unlock sends nothing back.
#define D3DLOCK_READONLY 0x00000010u

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1 };
#define D3DADAPTER_DEFAULT 0u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1 };
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_ZWRITEENABLE = 14,
    // Turning this on makes draws use a variant of the pixel program, linked at the first such
    // draw unless D3D9Shim_LinkAlphaTestProgram did it earlier.
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // A mask of channels in Direct3D 9: red 1, green 2, blue 4, alpha 8, so 0xF writes them all.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_SCISSORTESTENABLE = 174,
    // This state and D3DRS_DEPTHBIAS take the bits of a float in the DWORD: 1.0f is passed as
    // 0x3F800000, not as 1.
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_DEPTHBIAS = 195,
};

// Counting starts at 1, so a literal 1 means the factor zero and 2 the factor one.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

// Names the winding that is thrown away: D3DCULL_CCW leaves the clockwise triangles.
enum D3DCULL : DWORD {
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
    D3DCULL_FORCE_DWORD = 0x7fffffff,
};

// The new value stands on the left: D3DCMP_LESSEQUAL passes a depth that is at most the stored
// one. For stencil, the masked reference stands on the left.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// The SAT forms stop at the ends of the range, while INCR and DECR wrap: on 8 bits, 255 goes to 0.
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
};

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_CLAMP = 3,
};

enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DDECLTYPE : BYTE {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE { D3DDECLMETHOD_DEFAULT = 0 };
// With one usage declared, UsageIndex alone tells elements apart; index n feeds the shader input
// at location n.
enum D3DDECLUSAGE : BYTE { D3DDECLUSAGE_POSITION = 0 };

// Offset is in bytes within the vertex: a FLOAT3 at 0 takes 12 bytes, so a UBYTE4 after it sits at
// 12 and the stride is 16.
struct D3DVERTEXELEMENT9 {
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};

#define D3DDECL_END()                        \
    {                                        \
        0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0 \
    }

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

enum D3DPRIMITIVETYPE : DWORD { D3DPT_TRIANGLELIST = 4 };

typedef DWORD D3DCOLOR;

// Rows are Pitch bytes apart, which may be more than their texels need. In a 32-bit format, texel
// (x, y) lies y * Pitch + x * 4 bytes after pBits.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxSimultaneousTextures;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// Indexed row first; for row vectors the translation sits in m[3][0] to m[3][2].
struct D3DMATRIX {
    float m[4][4];
};

struct RGNDATA;
