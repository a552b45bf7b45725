/*
 * Saves the picture in a context's back buffer as an RGBA PNG file. The pixels go from the back
 * buffer into a system-memory texture, from there into a tightly packed array, through libpng into
 * a byte vector and at last to disk. A step that fails ends the capture with false and leaves the
 * reason in error, which App::captureFrame prints.
 */
#include "app/FrameCapture.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "core/QXFileWriter.h"
#include "render/d3d9/DirectX9Context.h"
#include "win32/Io.h"

namespace {

// libpng hands over its output in pieces; the pointer given to png_set_write_fn comes back through
// png_get_io_ptr, so each piece lands at the end of that vector.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but passing null instead would select libpng's own flush, which
// treats the pointer as a FILE.
void flushPng(png_structp) {}

// Encoded in memory and then written whole by the one writer, so that a
// capture cut short never replaces a good picture.
bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string& error)
{
    std::vector<unsigned char> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // volatile: set again after the jump back from a failed write.
    volatile bool ok = png && info;
    // setjmp gives 0 on the first pass; an error inside libpng jumps back here with another value
    // and takes the else branch. Such a jump runs no destructors, so objects that own memory, like
    // bytes, belong above this line.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &bytes, appendPng, flushPng);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4]);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) {
        error = "the picture could not be encoded";
        return false;
    }
    return QXFileWriter::replace(Win32Shim_NativePath(path.c_str()), bytes.data(), bytes.size(), error);
}

}  // namespace

bool FrameCapture::writeBackBuffer(DirectX9Context& context, const std::string& path, std::string& error)
{
    if (!context.device || !context.backBuffer) {
        error = "no device";
        return false;
    }
    D3DSURFACE_DESC desc{};
    // A zero size stops here, so the pixel array indexed further down is never empty.
    if (FAILED(context.backBuffer->GetDesc(&desc)) || desc.Width == 0 || desc.Height == 0) {
        error = "the back buffer has no size";
        return false;
    }
    IDirect3DTexture9* copy = nullptr;
    if (FAILED(context.device->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                             D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
        !copy) {
        error = "no system-memory copy";
        return false;
    }
    IDirect3DSurface9* surface = nullptr;
    copy->GetSurfaceLevel(0, &surface);
    std::vector<unsigned char> rgba;
    bool read = false;
    D3DLOCKED_RECT locked{};
    if (surface && SUCCEEDED(context.device->GetRenderTargetData(context.backBuffer, surface)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        rgba.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Source rows lie Pitch bytes apart, which can be more than width times 4: at width 3
            // and a Pitch of 16, row 2 is read from byte 32 and written to byte 24.
            const unsigned char* row =
                static_cast<const unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            unsigned char* out = &rgba[static_cast<size_t>(y) * desc.Width * 4];
            // Surfaces hold B, G, R, A bytes.
            for (UINT x = 0; x < desc.Width; ++x) {
                // The pixel 0xFF102030 lies in memory as 30 20 10 FF and leaves as 10 20 30 FF.
                out[4 * x + 0] = row[4 * x + 2];
                out[4 * x + 1] = row[4 * x + 1];
                out[4 * x + 2] = row[4 * x + 0];
                out[4 * x + 3] = row[4 * x + 3];
            }
        }
        surface->UnlockRect();
        read = true;
    }
    // GetSurfaceLevel added a reference of its own, so the surface is released as well as the
    // texture, whether or not the read worked.
    if (surface)
        surface->Release();
    copy->Release();
    if (!read) {
        error = "the back buffer could not be read";
        return false;
    }
    if (!writePng(path, static_cast<int>(desc.Width), static_cast<int>(desc.Height), rgba, error))
        return false;
    return true;
}
