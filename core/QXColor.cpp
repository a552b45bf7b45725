#include "core/QXColor.h"

#include "core/ScriptNumber.h"

QXColor QXColor::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
QXColor QXColor::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
QXColor QXColor::GRAY(0.5f, 0.5f, 0.5f, 1.0f);
QXColor QXColor::RED(1.0f, 0.0f, 0.0f, 1.0f);
QXColor QXColor::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
QXColor QXColor::BLUE(0.0f, 0.0f, 1.0f, 1.0f);

namespace {

// The channel times 255 in single precision, truncated toward zero to a
// 32-bit integer and taken as its two's-complement bits; values beyond the
// 32-bit range (and NaN, which gives 0) saturate instead of being undefined.
uint32_t channelBits(float v)
{
    return static_cast<uint32_t>(ScriptNumber::toInteger<int32_t>(v * 255.0f));
}

// The packed value so far, shifted up a byte, with the next channel or-ed in.
uint32_t shiftIn(uint32_t value, float channel)
{
    return value << 8 | channelBits(channel);
}

float byteChannel(uint32_t v)
{
    return static_cast<float>(static_cast<double>(v & 255u) / 255.0);
}

}  // namespace

uint32_t QXColor::ARGB(float r, float g, float b, float a)
{
    return shiftIn(shiftIn(shiftIn(channelBits(a), r), g), b);
}

uint32_t QXColor::toARGB() const
{
    return ARGB(r, g, b, a);
}

uint32_t QXColor::toRGB() const
{
    return shiftIn(shiftIn(channelBits(r), g), b);
}

void QXColor::setARGB(uint32_t value)
{
    setRGB(value);
    a = byteChannel(value >> 24);
}

void QXColor::setRGB(uint32_t value)
{
    r = byteChannel(value >> 16);
    g = byteChannel(value >> 8);
    b = byteChannel(value);
}
