#include "render/QXTextHalo.h"

#include <algorithm>

#include "render/QXBitmapData.h"
#include "render/QXTextFormat.h"

namespace {

constexpr long long kMaxSide = 1024;

}  // namespace

void QXTextHalo::copy(const std::uint32_t* surface, int surfaceWidth, int surfaceHeight, long long width,
                      long long height, const QXTextFormat& format, QXBitmapData* bitmap)
{
    int outWidth = static_cast<int>(std::max(0LL, std::min(width + 3, kMaxSide)));
    int outHeight = static_cast<int>(std::max(0LL, std::min(height + 4, kMaxSide)));
    bitmap->resize(outWidth, outHeight);
    if (outWidth == 0 || outHeight == 0)
        return;
    const bool halo = QXTextFormat::SHOW_SHADOW && !format.unshadow;
    const std::uint32_t shadow = format.shadowColor | 0xFF000000u;
    const std::uint32_t background = format.bkColor;
    // The halo of the last column and row reaches one past a surface of
    // exactly W + 4 x H + 4 (or of a text cut at 1024 pixels), where nothing
    // was drawn.
    auto at = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= surfaceWidth || y >= surfaceHeight || !surface)
            return 0u;
        return surface[static_cast<std::size_t>(y) * surfaceWidth + x];
    };
    std::uint32_t* out = bitmap->getPixels();
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            std::uint32_t pixel = at(x + 1, y + 1);
            if ((pixel >> 24) != 0) {
                *out++ = pixel;
                continue;
            }
            std::uint32_t result = background;
            if (halo) {
                std::uint32_t sum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        sum += at(x + dx, y + dy) >> 24;
                if (sum / 2 >= 1)
                    result = shadow;
            }
            *out++ = result;
        }
    }
}
