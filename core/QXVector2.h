/*
 * Holds an x, y pair that starts at zero and can be overwritten whole.
 */
#pragma once

struct QXVector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr QXVector2() = default;
    constexpr QXVector2(float px, float py) : x(px), y(py) {}

    void setVal(float px, float py)
    {
        x = px;
        y = py;
    }
};
