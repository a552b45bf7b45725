#include "core/QXColor.h"

QXColor QXColor::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
QXColor QXColor::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
QXColor QXColor::GRAY(0.5f, 0.5f, 0.5f, 1.0f);
QXColor QXColor::RED(1.0f, 0.0f, 0.0f, 1.0f);
QXColor QXColor::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
QXColor QXColor::BLUE(0.0f, 0.0f, 1.0f, 1.0f);

namespace {

uint32_t channelByte(float v)
{
    // Written so that NaN also lands on 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint32_t>(v * 255.0f);
}

float byteChannel(uint32_t v)
{
    return static_cast<float>(static_cast<double>(v & 255u) / 255.0);
}

}  // namespace

uint32_t QXColor::ARGB(float r, float g, float b, float a)
{
    return channelByte(a) << 24 | channelByte(r) << 16 | channelByte(g) << 8 | channelByte(b);
}

uint32_t QXColor::toARGB() const
{
    return ARGB(r, g, b, a);
}

uint32_t QXColor::toRGB() const
{
    return channelByte(r) << 16 | channelByte(g) << 8 | channelByte(b);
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
