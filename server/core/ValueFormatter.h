#pragma once

#include <cstddef>

struct lua_State;

// Turns the values on a server-state stack into text: print mode (values
// back to back, strings raw) for _print, log mode (comma separated, strings
// quoted, ended by a line feed) for script log lines.
class ValueFormatter {
public:
    // Formats the values from firstIndex to the top into buffer (no
    // terminator is written). Returns the length, or -1 when the whole text
    // does not fit in capacity; written then receives the bytes that were
    // formatted before the value that did not fit.
    static int format(char* buffer, int capacity, bool logMode, int firstIndex, lua_State* L, int* written = nullptr);
};
