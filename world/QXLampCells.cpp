/*
 * Keeps lamp light in one row-major block that spans only a box of the whole list. cover grows
 * that box and has to come before add, which ignores cells outside it; darken unlights a cell, and
 * at reads one back by its slot in the whole list. gSessionBytes is shared by the lists and is
 * adjusted whenever a block is freed or replaced.
 */
#include "world/QXLampCells.h"

#include <algorithm>

namespace {

// The lamp cells of every terrain alive, cached ones included; lamp cells
// are made and freed on the main thread only.
int64_t gSessionBytes = 0;

}  // namespace

QXLampCells::~QXLampCells()
{
    release();
}

int64_t QXLampCells::sessionBytes()
{
    return gSessionBytes;
}

void QXLampCells::release()
{
    gSessionBytes -= heldBytes();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
    // that heldBytes counts. The total is reduced first, while that capacity is still known.
    std::vector<QXColor>().swap(mColors);
    mC0 = mR0 = mW = mH = 0;
}

void QXLampCells::assign(int64_t cols, int64_t rows)
{
    release();
    mRefused = false;
    mCols = cols > 0 && rows > 0 ? cols : 0;
    mRows = cols > 0 && rows > 0 ? rows : 0;
}

bool QXLampCells::covers(int64_t col, int64_t row) const
{
    return col >= mC0 && col < mC0 + mW && row >= mR0 && row < mR0 + mH;
}

const QXColor* QXLampCells::at(int64_t slot) const
{
    // An empty list has size 0, so every slot stops here and mCols is never a zero divisor below.
    if (slot < 0 || slot >= size())
        return nullptr;
    const int64_t col = slot % mCols, row = slot / mCols;
    if (!covers(col, row))
        return nullptr;
    const QXColor& c = mColors[static_cast<std::size_t>((row - mR0) * mW + (col - mC0))];
    return c.a != 0.0f ? &c : nullptr;
}

bool QXLampCells::cover(int64_t c0, int64_t r0, int64_t c1, int64_t r1, int64_t maxBytes)
{
    c0 = std::max<int64_t>(c0, 0);
    r0 = std::max<int64_t>(r0, 0);
    c1 = std::min(c1, mCols - 1);
    r1 = std::min(r1, mRows - 1);
    if (c0 > c1 || r0 > r1)
        return true;
    if (mW > 0 && covers(c0, r0) && covers(c1, r1)) {
        mRefused = false;
        return true;
    }
    // The new box is the union of the old one and the request: columns 4..6 held and 10..12 asked
    // for give 4..12, so w is 9.
    const int64_t nc0 = mW > 0 ? std::min(c0, mC0) : c0, nr0 = mH > 0 ? std::min(r0, mR0) : r0;
    const int64_t nc1 = mW > 0 ? std::max(c1, mC0 + mW - 1) : c1, nr1 = mH > 0 ? std::max(r1, mR0 + mH - 1) : r1;
    const int64_t w = nc1 - nc0 + 1, h = nr1 - nr0 + 1;
    // Sides within the list (at most 2^24 cells), so the product fits.
    const int64_t bytes = w * h * kBytesPerCell;
    // The old block's bytes come off the session total because the new block replaces it.
    if (bytes > std::min(maxBytes, kMaxBytes) || gSessionBytes - heldBytes() + bytes > kMaxSessionBytes)
        return false;
    std::vector<QXColor> grown(static_cast<std::size_t>(w * h), QXColor{0.0f, 0.0f, 0.0f, 0.0f});
    for (int64_t r = 0; r < mH; ++r)
        std::copy_n(mColors.begin() + static_cast<std::ptrdiff_t>(r * mW), static_cast<std::size_t>(mW),
                    grown.begin() + static_cast<std::ptrdiff_t>((mR0 + r - nr0) * w + (mC0 - nc0)));
    gSessionBytes -= heldBytes();
    mColors.swap(grown);
    gSessionBytes += heldBytes();
    mRefused = false;
    mC0 = nc0;
    mR0 = nr0;
    mW = w;
    mH = h;
    return true;
}

bool QXLampCells::refuse()
{
    release();
    const bool first = !mRefused;
    mRefused = true;
    return first;
}

void QXLampCells::darken(int64_t col, int64_t row)
{
    if (covers(col, row))
        mColors[static_cast<std::size_t>((row - mR0) * mW + (col - mC0))] = QXColor{0.0f, 0.0f, 0.0f, 0.0f};
}

void QXLampCells::add(int64_t col, int64_t row, const float rgb[3])
{
    if (!covers(col, row))
        return;
    QXColor& c = mColors[static_cast<std::size_t>((row - mR0) * mW + (col - mC0))];
    // Alpha 1 marks the cell lit even if the sums stay black; further lamps only add to it.
    if (c.a == 0.0f)
        c = QXColor{0.0f, 0.0f, 0.0f, 1.0f};
    c.r += rgb[0];
    c.g += rgb[1];
    c.b += rgb[2];
}
