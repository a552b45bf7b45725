/*
 * Computes most functions by widening to double, calling the C library and narrowing the result,
 * so rounding to float happens at the end. The exceptions are abs and sqrt, which stay in float,
 * max and min, which only compare, round, which goes through a 32-bit integer, and random, which
 * passes on to QXRandom.
 */
#include "core/QXMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/QXRandom.h"
#include "core/ScriptNumber.h"

// The constants are rounded to float, so sin(PI) gives about -8.7e-8 rather than 0: the float PI
// lies slightly above the true value.
const float QXMath::E = static_cast<float>(2.718281828459045);
const float QXMath::LN10 = static_cast<float>(2.302585092994046);
const float QXMath::LN2 = static_cast<float>(0.6931471805599453);
const float QXMath::LOG10E = static_cast<float>(0.4342944819032518);
const float QXMath::LOG2E = static_cast<float>(1.4426950408889634);
const float QXMath::PI = static_cast<float>(3.141592653589793);
const float QXMath::SQRT1_2 = static_cast<float>(0.7071067811865476);
const float QXMath::SQRT2 = static_cast<float>(1.4142135623730951);

namespace {

// The routines of the C library take doubles: the float argument is widened,
// the double result narrowed.
float viaDouble(double (*routine)(double), float x)
{
    // The pointer's type selects the double overload of routines such as std::acos.
    return static_cast<float>(routine(static_cast<double>(x)));
}

}  // namespace

float QXMath::abs(float x)
{
    return std::fabs(x);
}

float QXMath::acos(float x)
{
    return viaDouble(std::acos, x);
}

float QXMath::asin(float x)
{
    return viaDouble(std::asin, x);
}

float QXMath::atan(float x)
{
    return viaDouble(std::atan, x);
}

float QXMath::atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float QXMath::ceil(float x)
{
    return viaDouble(std::ceil, x);
}

float QXMath::cos(float x)
{
    return viaDouble(std::cos, x);
}

float QXMath::exp(float x)
{
    // Results beyond the float range become infinity on narrowing: exp(89) is about 4.5e38, which
    // only the double can hold.
    return viaDouble(std::exp, x);
}

float QXMath::floor(float x)
{
    return viaDouble(std::floor, x);
}

float QXMath::log(float x)
{
    return viaDouble(std::log, x);
}

float QXMath::max(float a, float b)
{
    // The order of the arguments matters for NaN: max(NaN, 1) is NaN, but max(1, NaN) is 1.
    return b > a ? b : a;
}

float QXMath::min(float a, float b)
{
    return a > b ? b : a;
}

float QXMath::pow(float x, float y)
{
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

float QXMath::random()
{
    return QXRandom::randomFloat();
}

float QXMath::round(float x)
{
    // Outside the 32-bit range (and for NaN) the integer part saturates.
    const int32_t whole = ScriptNumber::toInteger<int32_t>(x);
    const float i = static_cast<float>(whole);
    // 2.5 has whole 2 and remainder 0.5, so it gives 3; -2.5 has whole -2 and remainder -0.5, so
    // it stays -2. The INT32_MAX test keeps a saturated value such as 3e9 from being raised
    // further.
    if (x - i >= 0.5f && whole < INT32_MAX)
        return static_cast<float>(static_cast<int64_t>(whole) + 1);
    return i;
}

float QXMath::sin(float x)
{
    return viaDouble(std::sin, x);
}

float QXMath::sqrt(float x)
{
    // Square root is correctly rounded in IEEE arithmetic, so going through double would give the
    // same float.
    return std::sqrt(x);
}

float QXMath::tan(float x)
{
    return viaDouble(std::tan, x);
}
