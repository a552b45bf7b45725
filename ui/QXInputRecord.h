#pragma once

#include <string>

// One undo or redo step of a text input: length bytes were inserted at
// index, replacing text.
struct QXInputRecord {
    int index = 0;
    int length = 0;
    std::string text;
};
