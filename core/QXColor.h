#pragma once

#include <cstdint>

// RGBA colour, each channel nominally in 0..1 (nothing clamps them).
struct QXColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr QXColor() = default;
    constexpr QXColor(float pr, float pg, float pb, float pa) : r(pr), g(pg), b(pb), a(pa) {}

    void setVal(float pr, float pg, float pb, float pa)
    {
        r = pr;
        g = pg;
        b = pb;
        a = pa;
    }

    // 0xAARRGGBB / 0xRRGGBB: each channel times 255, truncated toward zero,
    // shifted in with bitwise ors. Nothing is clamped or masked, so a channel
    // outside 0..1 spills into its neighbours' bits (red 2 gives 510, which
    // reaches into the alpha byte); scripts rely on this packing.
    uint32_t toARGB() const;
    uint32_t toRGB() const;
    void setARGB(uint32_t value);
    // Leaves alpha as it is.
    void setRGB(uint32_t value);

    static uint32_t ARGB(float r, float g, float b, float a);

    // Shared colours for scripts, which may change them for everyone.
    static QXColor BLACK;
    static QXColor WHITE;
    static QXColor GRAY;
    static QXColor RED;
    static QXColor GREEN;
    static QXColor BLUE;
};
