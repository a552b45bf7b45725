#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// Four floats side by side, so that a transform written once over a value
// type runs on one float in the scalar paths and on four independent blocks
// at once in the four-wide paths. Only the arithmetic the transforms use.
struct Mp3Float4 {
    __m128 v;

    Mp3Float4() = default;
    Mp3Float4(__m128 value) : v(value) {}
    explicit Mp3Float4(float value) : v(_mm_set1_ps(value)) {}
};

inline Mp3Float4 operator+(Mp3Float4 a, Mp3Float4 b)
{
    return _mm_add_ps(a.v, b.v);
}

inline Mp3Float4 operator-(Mp3Float4 a, Mp3Float4 b)
{
    return _mm_sub_ps(a.v, b.v);
}

inline Mp3Float4 operator*(Mp3Float4 a, Mp3Float4 b)
{
    return _mm_mul_ps(a.v, b.v);
}

inline Mp3Float4 operator-(Mp3Float4 a)
{
    return _mm_sub_ps(_mm_setzero_ps(), a.v);
}
#endif
