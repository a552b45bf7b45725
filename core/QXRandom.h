#pragma once

#include <cstdint>

// The engine's 15-bit pseudo-random sequence (values 0 to 32767). It is our
// own linear congruential generator rather than the C library's rand, so a
// seed gives the same sequence on every platform and C library.
class QXRandom {
public:
    static void seed(uint32_t value);
    static int next();
    // next() / 32768: a multiple of 1/32768 in [0, 1).
    static float randomFloat();

    static constexpr int MAX = 32767;

private:
    static uint32_t sState;
};

// The engine's draws from the shared sequence.
inline float randomFloat()
{
    return QXRandom::randomFloat();
}

// a when a equals b (drawing nothing), else a value in [a, b).
inline float randomRange(float a, float b)
{
    return a == b ? a : a + QXRandom::randomFloat() * (b - a);
}
