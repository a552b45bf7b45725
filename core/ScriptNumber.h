#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Conversion of a script number to a C++ number. A Lua number is a double and
// may be NaN, infinite or far outside an integer type, where a plain cast is
// undefined behaviour; to an integer type the value is truncated toward zero
// and saturates instead: NaN gives 0, values beyond the type's range (and the
// infinities) give its nearest limit. Floating types take the value as is.
// Unsigned arguments of the script API are the exception (toUint32): they
// keep the low 32 bits, so -1 is all bits set, as colours are written.
class ScriptNumber {
public:
    // The value truncated toward zero to a 64-bit integer, of which the low
    // 32 bits are kept: -1 gives 4294967295 and 4294967296 gives 0. NaN, the
    // infinities and values that no 64-bit integer holds give 0.
    static uint32_t toUint32(double value)
    {
        if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
            return 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
    }

    template <typename T>
    static T toInteger(double value)
    {
        using Int = std::remove_cv_t<T>;
        static_assert(std::is_integral<Int>::value && !std::is_same<Int, bool>::value, "an integer type");
        using Limits = std::numeric_limits<Int>;
        if (std::isnan(value))
            return 0;
        // Both bounds are powers of two (or zero), so they are exact doubles;
        // the largest value itself may not be (2^63 - 1 rounds up).
        const double below = static_cast<double>(Limits::min());
        const double beyond = std::ldexp(1.0, Limits::digits);
        if (value <= below)
            return Limits::min();
        if (value >= beyond)
            return Limits::max();
        return static_cast<Int>(value);
    }

    template <typename T>
    static T to(double value)
    {
        if constexpr (std::is_floating_point<std::remove_cv_t<T>>::value)
            return static_cast<T>(value);
        else
            return toInteger<T>(value);
    }
};
