#pragma once

#include <cmath>
#include <cstdint>

#include <lua.hpp>

// Number arguments of the server's script functions, truncated to integers.
// Out-of-range values saturate (NaN gives 0) instead of overflowing the cast,
// so no script value makes the conversion undefined.
class ServerArgs {
public:
    static int64_t toInteger(lua_Number value)
    {
        if (std::isnan(value))
            return 0;
        if (value >= 9.2e18)
            return INT64_MAX;
        if (value <= -9.2e18)
            return INT64_MIN;
        return static_cast<int64_t>(value);
    }

    static int checkInt(lua_State* L, int index)
    {
        const int64_t value = toInteger(luaL_checknumber(L, index));
        return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
    }
};
