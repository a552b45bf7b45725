#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One piece of database text compressed on its own: scrambled, deflated
// without a zlib wrapper and scrambled again. Pieces end on a byte boundary
// (the last one with the final block), so placed one after another behind a
// zlib header they form one deflate stream, and their checksums combine into
// the stream's. Runs on any thread: it touches only its own bytes.
struct DBDeflateChunk {
    std::vector<uint8_t> packed;  // scrambled deflate output
    uint32_t adler = 1;           // Adler-32 of the scrambled text
    size_t textSize = 0;

    // Throws std::runtime_error when zlib fails.
    static DBDeflateChunk compress(std::vector<uint8_t> text, bool last);
};
