#pragma once

#include <cstddef>

// A look at a PNG's chunk lengths before a decoder sees the bytes. The
// system's PNG reader allocates an ancillary chunk (text, palettes,
// profiles, Exif) at the length its header claims before it reads a byte of
// it, so a few bytes claiming 2 GB cost 2 GB; no chunk of a file can be
// longer than the bytes the file has left, so such a file is refused here.
class PngChunks {
public:
    // The largest length a chunk may state (the format's own bound).
    static constexpr std::size_t kMaxChunk = 0x7fffffffu;

    // True when data starts with the PNG signature and every chunk up to IEND
    // (or the end of the bytes) states a length that the bytes after its
    // header still hold, with its check value. Bytes after IEND are not read.
    static bool lengthsFit(const unsigned char* data, std::size_t size);
};
