// Image files in memory: PNG (libpng), JPEG (libjpeg) and DDS, read into
// level 0 of a texture and written back from BGRA pixels.
#pragma once

#include "d3d9/D3DX9.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d9gl {

struct DecodedImage {
    D3DXIMAGE_INFO info{};
    // A8R8G8B8 rows top to bottom (bytes B, G, R, A), or the DXT blocks of
    // level 0 when info.Format is a block format.
    std::vector<std::uint8_t> level0;
};

// Reads only the header. False for anything that is not a readable image.
bool probeImage(const std::uint8_t* data, std::size_t size, D3DXIMAGE_INFO* info);
bool decodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* image);

// Level 0 rows (bytes B, G, R, A) encoded into memory.
bool encodePNG(UINT width, UINT height, const std::uint8_t* bgra, std::vector<std::uint8_t>* out);
bool encodeJPEG(UINT width, UINT height, const std::uint8_t* bgra, int quality, std::vector<std::uint8_t>* out);

}  // namespace d3d9gl
