/*
 * Numbers the nine places of a three by three grid; the values follow no row or column order, so
 * compare them by name.
 */
#pragma once

// Where a text sits in its area.
struct QXAlignType {
    static constexpr int LEFT_TOP = 0;
    static constexpr int RIGHT_TOP = 1;
    static constexpr int LEFT_BOTTOM = 2;
    static constexpr int RIGHT_BOTTOM = 3;
    static constexpr int TOP_CENTER = 4;
    static constexpr int BOTTOM_CENTER = 5;
    static constexpr int LEFT_CENTER = 6;
    static constexpr int RIGHT_CENTER = 7;
    static constexpr int CENTER = 8;
};
