#pragma once

#include <string>

// Takes the text a DBJsonWriter has written so far, in blocks, so that a
// whole tree never has to sit in memory as text.
class DBJsonSink {
public:
    virtual ~DBJsonSink() = default;
    // Consumes `text` and leaves it empty.
    virtual void take(std::string& text) = 0;
};
