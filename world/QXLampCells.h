#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/QXColor.h"

// A scene's lamp-light cells: a list of cols x rows cells of which only the
// ones a lamp reaches have a colour. The colours are kept in one flat block
// over the box the lamps reach, not a block per cell: a long-ranged lamp over
// a wide scene lit millions of cells one allocation each. An unlit list
// costs nothing but its sides.
class QXLampCells {
public:
    // Bytes one terrain's cells may hold (also held to what the terrain's own
    // budget leaves), and every terrain's cells together, cached ones too.
    static constexpr int64_t kMaxBytes = 64LL << 20;
    static constexpr int64_t kMaxSessionBytes = 256LL << 20;
    // Lamp-cell visits of one list's bakes, summed over the lamps (each
    // visits the cells of its range): what every chunk's bake walks in all.
    static constexpr int64_t kMaxVisits = int64_t{1} << 24;
    static constexpr int64_t kBytesPerCell = static_cast<int64_t>(sizeof(QXColor));

    QXLampCells() = default;
    ~QXLampCells();
    QXLampCells(const QXLampCells&) = delete;
    QXLampCells& operator=(const QXLampCells&) = delete;

    // A list of cols x rows cells, none lit; frees any colours.
    void assign(int64_t cols, int64_t rows);
    void clear() { assign(0, 0); }
    bool empty() const { return mCols * mRows == 0; }
    int64_t size() const { return mCols * mRows; }
    int64_t cols() const { return mCols; }
    int64_t rows() const { return mRows; }

    // The colour of a lit cell, or null (unlit, or outside the list).
    const QXColor* at(int64_t slot) const;
    // Makes the block cover columns c0..c1 and rows r0..r1 as well as what it
    // covers; false (nothing changed) when that would pass maxBytes or the
    // session's bound. The sides must lie within the list.
    bool cover(int64_t c0, int64_t r0, int64_t c1, int64_t r1, int64_t maxBytes);
    // Marks a cell of the block unlit; cells outside the block already are.
    void darken(int64_t col, int64_t row);
    // Lights a cell of the block (black at first) and adds rgb to it.
    void add(int64_t col, int64_t row, const float rgb[3]);
    bool covers(int64_t col, int64_t row) const;
    // Frees the colours after a refused cover, the list's sides kept; true
    // the first time since the last cover that held (one line a refusal,
    // not one a chunk).
    bool refuse();

    int64_t heldBytes() const { return static_cast<int64_t>(mColors.capacity()) * kBytesPerCell; }
    // Every list's colours, together.
    static int64_t sessionBytes();

private:
    void release();

    int64_t mCols = 0, mRows = 0;
    // The block: columns mC0 .. mC0 + mW - 1, rows mR0 .. mR0 + mH - 1. A
    // colour of alpha 0 is a cell no lamp reached.
    int64_t mC0 = 0, mR0 = 0, mW = 0, mH = 0;
    std::vector<QXColor> mColors;
    bool mRefused = false;
};
