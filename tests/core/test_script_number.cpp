// Script numbers converted to integers: truncation toward zero inside the
// type's range, saturation outside it, 0 for NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ScriptNumber.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct IntCase {
    double value;
    int32_t expected;
};

TEST(ScriptNumber, Int32TruncatesInsideAndSaturatesOutside)
{
    // Pairs on both sides of each limit: 2147483647.9 truncates to INT32_MAX and 2147483648.0
    // saturates to the same value. A plain cast of an out-of-range value or of NaN is undefined in
    // C++, so those have to be caught before converting.
    const IntCase cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0},
        {-kNaN, 0},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(ScriptNumber::toInteger<int32_t>(c.value), c.expected) << c.value;
}

TEST(ScriptNumber, OtherWidthsAndUnsignedTypes)
{
    // Negative values stop at 0 and do not wrap to 4294967295.
    EXPECT_EQ(ScriptNumber::toInteger<uint32_t>(-1.0), 0u);
    EXPECT_EQ(ScriptNumber::toInteger<uint32_t>(-kInf), 0u);
    EXPECT_EQ(ScriptNumber::toInteger<uint32_t>(4294967295.0), UINT32_MAX);
    EXPECT_EQ(ScriptNumber::toInteger<uint32_t>(4294967296.0), UINT32_MAX);
    // Saturated to the type's own limit; keeping just the low byte would give 44.
    EXPECT_EQ(ScriptNumber::toInteger<uint8_t>(300.0), 255);
    EXPECT_EQ(ScriptNumber::toInteger<int16_t>(-40000.0), INT16_MIN);
    // 2^63 is the first double past INT64_MAX; the one below it still fits.
    EXPECT_EQ(ScriptNumber::toInteger<int64_t>(9223372036854775808.0), INT64_MAX);
    // Doubles just below 2^63 are 1024 apart, so this one is 2^63 - 1024 and must come through
    // exactly. INT64_MAX itself has no double: it rounds up to 2^63, so a test for "greater than
    // the maximum" done in doubles would let 2^63 through.
    EXPECT_EQ(ScriptNumber::toInteger<int64_t>(std::nextafter(9223372036854775808.0, 0.0)),
              INT64_C(9223372036854774784));
    EXPECT_EQ(ScriptNumber::toInteger<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(ScriptNumber::toInteger<uint64_t>(18446744073709551616.0), UINT64_MAX);
    // A const-qualified type has to work like the plain one.
    EXPECT_EQ(ScriptNumber::toInteger<const long>(kNaN), 0);
}

TEST(ScriptNumber, FloatingTypesKeepTheValue)
{
    EXPECT_EQ(ScriptNumber::to<double>(2.75), 2.75);
    EXPECT_EQ(ScriptNumber::to<float>(-0.5), -0.5f);
    // A floating type lets NaN through, whereas the integer conversion turns it into 0.
    EXPECT_TRUE(std::isnan(ScriptNumber::to<float>(kNaN)));
    // For an integer type, to follows the same rules as toInteger: it truncates, and saturates at
    // the limits.
    EXPECT_EQ(ScriptNumber::to<int>(2.75), 2);
    EXPECT_EQ(ScriptNumber::to<int>(kInf), INT32_MAX);
}

}  // namespace
