#pragma once

#include <cstdint>

struct QXTextFormat;
class QXBitmapData;

// Copies drawn text out of its scratch surface into a bitmap of the text's
// W + 3 x H + 4 (at most 1024 on a side), bitmap pixel (x, y) taken from
// surface pixel (x + 1, y + 1). Drawn pixels are kept; an undrawn one
// becomes the format's shadow colour (opaque) when the halo is on
// (QXTextFormat::SHOW_SHADOW and not unshadow) and the alpha of the 3 x 3
// surface pixels around it adds up to 2 or more, else the background colour
// as stored. Pixels outside the surface count as transparent.
class QXTextHalo {
public:
    // The bitmap's side for a text measuring `width` (or `height`): 0 for
    // none.
    static int bitmapWidth(long long width) { return bitmapSide(width + 3); }
    static int bitmapHeight(long long height) { return bitmapSide(height + 4); }
    static void copy(const std::uint32_t* surface, int surfaceWidth, int surfaceHeight, long long width,
                     long long height, const QXTextFormat& format, QXBitmapData* bitmap);

private:
    static int bitmapSide(long long wanted) { return static_cast<int>(wanted < 0 ? 0 : wanted > 1024 ? 1024 : wanted); }
};
