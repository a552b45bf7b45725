// Texture files (PNG, JPEG, DDS), which are downloaded content: any bytes are
// refused or decoded without a fault, a decoded image is what the header
// probe promised, and level 0 holds exactly its rows. Sizes come from the
// header, so the pixels must also be ones the file could have held: a few
// bytes must not make the decoder allocate the largest picture it takes.
#include "FuzzCheck.h"

#include <vector>

#include "shim/d3d9/src/gl/ImageCodec.h"

namespace {

bool blockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

size_t levelBytes(const D3DXIMAGE_INFO& info)
{
    if (!blockFormat(info.Format))
        return static_cast<size_t>(info.Width) * info.Height * 4;
    const size_t across = info.Width < 4 ? 1 : (info.Width + 3) / 4;
    const size_t down = info.Height < 4 ? 1 : (info.Height + 3) / 4;
    return across * down * (info.Format == D3DFMT_DXT1 ? 8 : 16);
}

// Pixels a file of size bytes can hold: DDS data is stored raw; deflate
// expands at most about 1032 times and a PNG pixel takes one bit at least,
// which decodes to four bytes (32 x 1032).
size_t mostBytes(D3DXIMAGE_FILEFORMAT format, size_t size)
{
    switch (format) {
    case D3DXIFF_DDS:
        return size;
    case D3DXIFF_PNG:
        return size * 33024 + 4096;
    default:
        return SIZE_MAX;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    // A private copy of exactly the input's size, so that a read past its
    // end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    D3DXIMAGE_INFO probed{};
    const bool known = d3d9gl::probeImage(bytes.data(), bytes.size(), &probed);
    d3d9gl::DecodedImage image;
    if (!d3d9gl::decodeImage(bytes.data(), bytes.size(), &image))
        return 0;
    FUZZ_CHECK(known);
    const D3DXIMAGE_INFO& info = image.info;
    FUZZ_CHECK(info.Width == probed.Width && info.Height == probed.Height && info.Format == probed.Format);
    FUZZ_CHECK(info.ImageFileFormat == probed.ImageFileFormat && info.MipLevels == probed.MipLevels);
    FUZZ_CHECK(info.Width > 0 && info.Height > 0 && info.Width <= 16384 && info.Height <= 16384);
    FUZZ_CHECK(image.level0.size() == levelBytes(info));
    FUZZ_CHECK(image.level0.size() <= mostBytes(info.ImageFileFormat, size));
    return 0;
}
