#include "render/QXTextHalo.h"

#include <algorithm>

#include "render/QXBitmapData.h"
#include "render/QXTextFormat.h"

namespace {

constexpr long long kMaxSide = 1024;

}  // namespace

// The row loops vectorise; where the processor has AVX2 they run twice as
// wide (chosen once at load time).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void QXTextHalo::copy(const std::uint32_t* surface, int surfaceWidth, int surfaceHeight, long long width,
                      long long height, const QXTextFormat& format, QXBitmapData* bitmap)
{
    const int outWidth = bitmapWidth(width);
    const int outHeight = bitmapHeight(height);
    bitmap->resize(outWidth, outHeight);
    if (outWidth == 0 || outHeight == 0)
        return;
    const bool halo = QXTextFormat::SHOW_SHADOW && !format.unshadow;
    const std::uint32_t shadow = format.shadowColor | 0xFF000000u;
    const std::uint32_t background = format.bkColor;
    // The halo of the last column and row reaches one past a surface of
    // exactly W + 4 x H + 4 (or of a text cut at 1024 pixels), where nothing
    // was drawn: those pixels read as transparent.
    auto surfaceRow = [&](int y) -> const std::uint32_t* {
        return (surface && y < surfaceHeight) ? surface + static_cast<std::size_t>(y) * surfaceWidth : nullptr;
    };
    // The alpha of the 3 x 3 pixels at (x .. x + 2, y .. y + 2) of the
    // surface, summed in two passes: three columns per surface row, kept for
    // the three rows an output row needs, then three rows. Each surface row
    // is summed once, into stack buffers that stay in the first-level cache.
    std::uint16_t sums[3][kMaxSide];
    std::uint16_t alpha[kMaxSide + 2];
    const int readable = std::min(outWidth + 2, surfaceWidth);
    auto sumRow = [&](int y, std::uint16_t* row) {
        const std::uint32_t* source = surfaceRow(y);
        if (!source) {
            std::fill(row, row + outWidth, std::uint16_t{0});
            return;
        }
        for (int x = 0; x < readable; ++x)
            alpha[x] = static_cast<std::uint16_t>(source[x] >> 24);
        std::fill(alpha + std::max(readable, 0), alpha + outWidth + 2, std::uint16_t{0});
        for (int x = 0; x < outWidth; ++x)
            row[x] = static_cast<std::uint16_t>(alpha[x] + alpha[x + 1] + alpha[x + 2]);
    };
    if (halo) {
        sumRow(0, sums[0]);
        sumRow(1, sums[1]);
    }
    std::uint32_t* out = bitmap->getPixels();
    const int inside = std::max(0, std::min(outWidth, surfaceWidth - 1));
    for (int y = 0; y < outHeight; ++y, out += outWidth) {
        const std::uint32_t* source = surfaceRow(y + 1);
        const int drawn = source ? inside : 0;
        if (!halo) {
            // No halo: every pixel not drawn is the background colour.
            for (int x = 0; x < drawn; ++x) {
                const std::uint32_t pixel = source[x + 1];
                out[x] = (pixel >> 24) != 0 ? pixel : background;
            }
            std::fill(out + drawn, out + outWidth, background);
            continue;
        }
        sumRow(y + 2, sums[(y + 2) % 3]);
        const std::uint16_t* r0 = sums[y % 3];
        const std::uint16_t* r1 = sums[(y + 1) % 3];
        const std::uint16_t* r2 = sums[(y + 2) % 3];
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
