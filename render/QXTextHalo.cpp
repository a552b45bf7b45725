#include "render/QXTextHalo.h"

#include <algorithm>
#include <vector>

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
    // was drawn: those pixels read as transparent.
    const std::uint32_t* const noSurface = nullptr;
    auto surfaceRow = [&](int y) {
        return (surface && y < surfaceHeight) ? surface + static_cast<std::size_t>(y) * surfaceWidth : noSurface;
    };
    // The alpha of the 3 x 3 pixels at (x .. x + 2, y .. y + 2) of the
    // surface, summed in two passes: three columns per row, then three rows.
    std::vector<std::uint16_t> rows;
    if (halo) {
        rows.assign(static_cast<std::size_t>(outWidth) * (outHeight + 2), 0);
        std::vector<std::uint16_t> alpha(static_cast<std::size_t>(outWidth) + 2, 0);
        const int readable = std::min(outWidth + 2, surfaceWidth);
        for (int y = 0; y < outHeight + 2; ++y) {
            const std::uint32_t* source = surfaceRow(y);
            if (!source)
                break;
            for (int x = 0; x < readable; ++x)
                alpha[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(source[x] >> 24);
            std::uint16_t* row = &rows[static_cast<std::size_t>(y) * outWidth];
            for (int x = 0; x < outWidth; ++x)
                row[x] = static_cast<std::uint16_t>(alpha[x] + alpha[x + 1] + alpha[x + 2]);
        }
    }
    std::uint32_t* out = bitmap->getPixels();
    const int inside = std::max(0, std::min(outWidth, surfaceWidth - 1));
    const std::vector<std::uint16_t> none(static_cast<std::size_t>(outWidth), 0);
    for (int y = 0; y < outHeight; ++y, out += outWidth) {
        // Without the halo every sum reads 0: the background colour.
        const std::uint16_t* r0 = halo ? &rows[static_cast<std::size_t>(y) * outWidth] : none.data();
        const std::uint16_t* r1 = halo ? r0 + outWidth : none.data();
        const std::uint16_t* r2 = halo ? r1 + outWidth : none.data();
        const std::uint32_t* source = surfaceRow(y + 1);
        const int drawn = source ? inside : 0;
        // Branch-free, so the compiler can vectorise the bulk of the row.
        for (int x = 0; x < drawn; ++x) {
            const std::uint32_t pixel = source[x + 1];
            const std::uint32_t sum = static_cast<std::uint32_t>(r0[x]) + r1[x] + r2[x];
            const std::uint32_t around = sum >= 2 ? shadow : background;
            out[x] = (pixel >> 24) != 0 ? pixel : around;
        }
        for (int x = drawn; x < outWidth; ++x) {
            const std::uint32_t sum = static_cast<std::uint32_t>(r0[x]) + r1[x] + r2[x];
            out[x] = sum >= 2 ? shadow : background;
        }
    }
}
