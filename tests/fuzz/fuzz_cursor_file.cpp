// Cursor files (icon and cursor directories, "BM" bitmaps), which a game
// names and a download may bring: any bytes are refused or decoded without a
// fault, a decoded picture keeps to the sides a cursor may have and holds
// exactly its pixels, and a header alone never makes the bitmap decoder
// allocate the picture it claims (the replay holds each input to one block).
// The seeds were written with Python's struct.pack: a cursor of 32-bit
// pixels, icons of 1-bit and 8-bit pixels with masks, a directory holding a
// PNG image, and bitmaps of 24 and 32 bits (rows bottom-up and top-down,
// a version 4 header), of 1 bit under the 12-byte core header, and of
// run-length coded 8-bit indices.
#include "FuzzCheck.h"

#include <vector>

#include "win32/CursorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    // A private copy of exactly the input's size, so that a read past its
    // end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    CursorFile::Picture picture;
    if (CursorFile::decode(bytes.data(), bytes.size(), picture) != CursorFile::Result::Decoded) {
        FUZZ_CHECK(picture.argb.empty() && picture.width == 0 && picture.height == 0);
        return 0;
    }
    FUZZ_CHECK(picture.width >= 1 && picture.width <= CursorFile::kMaxSide);
    FUZZ_CHECK(picture.height >= 1 && picture.height <= CursorFile::kMaxSide);
    FUZZ_CHECK(picture.argb.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    return 0;
}
