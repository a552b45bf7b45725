/*
 * Holds four floats that start at zero, w included, and are set together by constructor or setVal.
 */
#pragma once

struct QXVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr QXVector4() = default;
    constexpr QXVector4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    void setVal(float px, float py, float pz, float pw)
    {
        x = px;
        y = py;
        z = pz;
        w = pw;
    }
};
