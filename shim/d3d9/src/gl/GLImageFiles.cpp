/*
 * Loads textures from image files held in memory and saves them as PNG or JPEG. Loading decodes
 * the bytes, creates a texture through the device and uploads level 0; saving reads level 0 back
 * and encodes it, either into a buffer object or to a path. Output pointers are cleared early and
 * set last, so a failure past the argument checks leaves them null.
 */
#include "GLObjects.h"
#include "ImageCodec.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace d3d9gl;

BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion)
{
    return d3dSdkVersion == D3D_SDK_VERSION && d3dxSdkVersion == D3DX_SDK_VERSION;
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info)
{
    if (!data || !info || size == 0)
        return D3DERR_INVALIDCALL;
    return probeImage(static_cast<const std::uint8_t*>(data), size, info) ? D3D_OK : D3DXERR_INVALIDDATA;
}

// The unnamed parameters are ignored, the requested level count among them: the number of levels
// comes from the image.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD,
                                            DWORD, D3DCOLOR, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                            IDirect3DTexture9** texture)
{
    if (!device || !data || size == 0 || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Decoding comes before any device call, so unreadable data fails without a texture having
    // been made.
    DecodedImage image;
    if (!decodeImage(static_cast<const std::uint8_t*>(data), size, &image))
        return D3DXERR_INVALIDDATA;
    // Resampling to another size is not offered: callers ask for the file's own
    // size (or the default), which is all the engine does.
    UINT w = image.info.Width, h = image.info.Height;
    // For a 256x128 image, a width of 0, D3DX_DEFAULT or 256 passes and 512 is refused.
    if ((width != 0 && width != D3DX_DEFAULT && width != w) || (height != 0 && height != D3DX_DEFAULT && height != h))
        return D3DERR_INVALIDCALL;
    D3DFORMAT target = isBlockFormat(image.info.Format) ? image.info.Format : D3DFMT_A8R8G8B8;
    // A8R8G8B8 is accepted for block-compressed images too, but the texture then keeps the image's
    // block format. Any other explicit format must equal the target.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_UNKNOWN && format != target)
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* created = nullptr;
    HRESULT result = device->CreateTexture(w, h, image.info.MipLevels, usage, target, pool, &created, nullptr);
    if (FAILED(result))
        return result;
    GLTexture* made = static_cast<GLTexture*>(created);
    made->uploadLevel0(image.level0.data());
    // The upload went round the surface's own lock buffer, so the surface has to be told where its
    // bits now are.
    if (pool == D3DPOOL_DEFAULT)
        made->level(0)->noteSentWhole();
    // This describes the image, so its format can differ from the texture's.
    if (info)
        *info = image.info;
    *texture = created;
    return D3D_OK;
}

namespace {

// Owns the encoded bytes. The vector is never resized after construction, so the pointer handed
// out stays good for as long as the buffer object lives.
class ImageBuffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit ImageBuffer(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return mBytes.data(); }
    DWORD GetBufferSize() override { return DWORD(mBytes.size()); }

private:
    std::vector<std::uint8_t> mBytes;
};

bool encodeLevel0(D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture, std::vector<std::uint8_t>* out)
{
    if (!texture || (format != D3DXIFF_PNG && format != D3DXIFF_JPG))
        return false;
    // Unchecked cast: the texture must be one of this layer's own.
    GLTexture* glTexture = static_cast<GLTexture*>(static_cast<IDirect3DTexture9*>(texture));
    std::vector<std::uint8_t> pixels;
    // Read-back yields A8R8G8B8 whatever the texture's format, so the encoders handle a single
    // layout.
    if (!glTexture->readLevel0(&pixels))
        return false;
    return format == D3DXIFF_PNG ? encodePNG(glTexture->width(), glTexture->height(), pixels.data(), out)
                                 : encodeJPEG(glTexture->width(), glTexture->height(), pixels.data(), 90, out);
}

}  // namespace

HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY*)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    std::vector<std::uint8_t> bytes;
    if (!encodeLevel0(format, texture, &bytes))
        return D3DERR_INVALIDCALL;
    *buffer = new ImageBuffer(std::move(bytes));
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileA(LPCSTR path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY*)
{
    std::vector<std::uint8_t> bytes;
    // Encoding finishes before the file is opened, because "wb" truncates: a failed encode leaves
    // an existing file untouched.
    if (!path || !encodeLevel0(format, texture, &bytes))
        return D3DERR_INVALIDCALL;
    // The system call's own form, for callers outside the engine; the
    // engine saves through D3DXSaveTextureToFileInMemory and its writer.
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return E_FAIL;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts as well, since buffered bytes may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && written ? D3D_OK : E_FAIL;
}
