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
    if (atfFormat > 5 || log2Width > 15 || log2Height > 15)
        throw QXRenderError("Invalid ATF format");
    *format = atfFormat / 2;
    *width = 1 << log2Width;
    *height = 1 << log2Height;
    bytes->setPosition(offset + 3);
}
