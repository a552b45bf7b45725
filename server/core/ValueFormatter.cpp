/*
 * Writes Lua stack values as text into a fixed buffer. format walks the stack and hands each value
 * to putValue, which picks the text by type and writes it itself or through put or putNumber. The
 * shared position advances only once a whole piece fits, so after a failure the counted bytes are
 * complete values, perhaps followed by a comma.
 */
#include "server/core/ValueFormatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

namespace {

// Appends text when all of it fits; false leaves the buffer as it was.
bool put(char* buffer, int capacity, int& pos, const char* text, size_t length)
{
    if (static_cast<size_t>(capacity - pos) < length)
        return false;
    std::memcpy(buffer + pos, text, length);
    pos += static_cast<int>(length);
    return true;
}

bool putNumber(char* buffer, int capacity, int& pos, double value)
{
    // At most capacity - pos - 1 characters; the terminator snprintf adds
    // then lands inside the buffer and is overwritten by what follows.
    const int room = capacity - pos - 1;
    // With a single byte left even one digit is refused, because snprintf needs that byte for its
    // terminator.
    if (room <= 0)
        return false;
    const size_t size = static_cast<size_t>(room) + 1;
    // Truncation goes toward zero, so the fraction has the value's sign: 3.005 prints as 3 and 3.5
    // as 3.500000, but -3.005 has the fraction -0.005 and prints as -3.005000. For infinities and
    // NaN the fraction is NaN, which fails both range tests and goes to the %lf branch.
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    int n;
    if (fraction > -1e-8 && fraction < 0.01) {
        // Beyond the range of long long the cast is undefined; the same
        // digits come from printing the whole number as a double.
        if (std::fabs(whole) < 9.2e18)
            n = std::snprintf(buffer + pos, size, "%lld", static_cast<long long>(whole));
        else
            n = std::snprintf(buffer + pos, size, "%.0f", whole);
    } else {
        n = std::snprintf(buffer + pos, size, "%lf", value);
    }
    // snprintf returns the length it needed, so n above room means the digits were cut; pos stays
    // put and they do not count.
    if (n <= 0 || n > room)
        return false;
    pos += n;
    return true;
}

bool putValue(char* buffer, int capacity, int& pos, bool logMode, lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNIL:
        return put(buffer, capacity, pos, "(type):nil", 10);
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? put(buffer, capacity, pos, "true", 4) : put(buffer, capacity, pos, "false", 5);
    case LUA_TLIGHTUSERDATA:
        return put(buffer, capacity, pos, "(type):lightuserdata", 20);
    case LUA_TNUMBER:
        return putNumber(buffer, capacity, pos, lua_tonumber(L, index));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        // Both quotes are counted up front, so the writes below need no further checks: a 3-byte
        // string takes 5 bytes in log mode.
        const size_t need = length + (logMode ? 2 : 0);
        if (static_cast<size_t>(capacity - pos) < need)
            return false;
        if (logMode)
            buffer[pos++] = '"';
        std::memcpy(buffer + pos, text, length);
        pos += static_cast<int>(length);
        if (logMode)
            buffer[pos++] = '"';
        return true;
    }
    case LUA_TTABLE:
        return put(buffer, capacity, pos, "(type):table", 12);
    case LUA_TFUNCTION:
        return put(buffer, capacity, pos, "(type):function", 15);
    case LUA_TUSERDATA:
        return put(buffer, capacity, pos, "(type):userdata", 15);
    case LUA_TTHREAD:
        return put(buffer, capacity, pos, "(type):thread", 13);
    default:
        return true;
    }
}

}  // namespace

int ValueFormatter::format(char* buffer, int capacity, bool logMode, int firstIndex, lua_State* L, int* written)
{
    int pos = 0;
    const int top = lua_gettop(L);
    auto fail = [&]() {
        if (written)
            *written = pos;
        return -1;
    };
    for (int i = firstIndex; i <= top; ++i) {
        // Tested on the index, not on pos, so an empty print of the first value would not drop the
        // comma.
        if (logMode && i != firstIndex) {
            if (pos >= capacity)
                return fail();
            buffer[pos++] = ',';
        }
        if (!putValue(buffer, capacity, pos, logMode, L, i))
            return fail();
    }
    // With no values at all, log mode still writes the line feed and returns 1.
    if (logMode) {
        if (pos >= capacity)
            return fail();
        buffer[pos++] = '\n';
    }
    if (written)
        *written = pos;
    return pos;
}
