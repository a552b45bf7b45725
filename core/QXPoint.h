#pragma once

// A 2D point of the stage (origin top left, y down).
struct QXPoint {
    float x = 0.0f;
    float y = 0.0f;

    constexpr QXPoint() = default;
    constexpr QXPoint(float px, float py) : x(px), y(py) {}

    void setVal(float px, float py)
    {
        x = px;
        y = py;
    }
};
