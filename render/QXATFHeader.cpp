#include "render/QXATFHeader.h"

#include "render/QXRenderError.h"

#include <cstdint>

#include "core/QXByteArray.h"

void readATFHeader(QXByteArray* bytes, int* format, int* width, int* height)
{
    const uint8_t* data = bytes->data();
    uint32_t length = bytes->getLength();
    if (length < 7)
        throw QXRenderError("Invalid ATF format");
    uint32_t offset = data[6] == 0xFF ? 12 : 6;
    if (length < offset + 3)
        throw QXRenderError("Invalid ATF format");
    uint8_t atfFormat = data[offset];
    uint8_t log2Width = data[offset + 1];
    uint8_t log2Height = data[offset + 2];
    // The sides and the pixels of any picture the engine takes: 16,384 a
    // side and 2^26 pixels (256 MB at four bytes a pixel) in all. The
    // devices make no texture of an ATF's blocks today, but the size it
    // reports is what draws and anything sized from the texture go by.
    if (atfFormat > 5 || log2Width > kMaxLog2Side || log2Height > kMaxLog2Side ||
        log2Width + log2Height > kMaxLog2Pixels)
        throw QXRenderError("Invalid ATF format");
    *format = atfFormat / 2;
    *width = 1 << log2Width;
    *height = 1 << log2Height;
    bytes->setPosition(offset + 3);
}
