#pragma once

// The single-precision view of the C library's math routines that scripts
// use: every argument is narrowed to float first and every result is a float.
// Angles are in radians here, unlike the engine's own angle parameters.
class QXMath {
public:
    static const float E;
    static const float LN10;
    static const float LN2;
    static const float LOG10E;
    static const float LOG2E;
    static const float PI;
    static const float SQRT1_2;
    static const float SQRT2;

    static float abs(float x);
    static float acos(float x);
    static float asin(float x);
    static float atan(float x);
    // The angle of the point (x, y): the first argument is y.
    static float atan2(float y, float x);
    static float ceil(float x);
    static float cos(float x);
    static float exp(float x);
    static float floor(float x);
    static float log(float x);
    // b only when it is strictly greater (a on a tie or when either is NaN).
    static float max(float a, float b);
    // b only when a is strictly greater.
    static float min(float a, float b);
    static float pow(float x, float y);
    // The next value of the engine's sequence (the one the client scripts'
    // math.random draws from and math.randomseed seeds) as a multiple of
    // 1/32768 in [0, 1).
    static float random();
    // Positive halves round up; a negative argument comes out truncated
    // toward zero (-2.5 gives -2, -1.7 gives -1).
    static float round(float x);
    static float sin(float x);
    static float sqrt(float x);
    static float tan(float x);
};
