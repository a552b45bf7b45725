#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/db/DBText.h"

class DBJsonSink;
class DBValue;

// Writes trees as JSON text into a growing string. Strings are escaped
// (quote, backslash and control characters; other bytes as stored), numbers
// are written in the shortest form that reads back to the same double, and
// infinities and NaN as the words Infinity, -Infinity and NaN.
class DBJsonWriter {
public:
    // `pretty` breaks lines and indents by two spaces, for people reading
    // or repairing a database by hand.
    explicit DBJsonWriter(std::string& out, bool pretty = false) : mOut(out), mPretty(pretty) {}
    // Hands `out` to `sink` whenever a block of text has gathered between
    // two values; what is left at the end stays in `out`.
    DBJsonWriter(std::string& out, DBJsonSink& sink) : mOut(out), mPretty(false), mSink(&sink) {}

    // Appends the value, preceded by `"key":` when a key is given. False
    // (with the output cut short) when the tree is deeper than kDBMaxDepth.
    bool write(const DBValue& value, const std::string_view* key = nullptr);
    // The same for a value that sits `depth` levels down a tree (the root is
    // at 1), so a part of a tree written on its own meets the depth limit
    // exactly where the whole tree would.
    bool writeAt(const DBValue& value, const std::string_view* key, int depth);

    void writeString(std::string_view text);
    void writeNumber(double v);

private:
    // Text gathers here and goes to the string a few kilobytes at a time:
    // a value is a few stores behind one room check, not a string call per
    // character.
    static constexpr size_t kBufferSize = 16 * 1024;
    // Longer text is written in slices by putLongString; shorter text in one
    // go, for which its worst case must fit the buffer.
    static constexpr size_t kShortString = 2048;
    static_assert(2 + kShortString * 6 + 24 + 8 <= kBufferSize, "a short string fits the buffer whatever it holds");

    bool write(const DBValue& value, const std::string_view* key, int depth);
    bool writeValue(const DBValue& value, int depth);
    bool writeObject(const DBValue& object, int depth);
    bool writeArray(const DBValue& array, int depth);
    void putScalar(const DBValue& value);
    // `"key":`, and a blank after it when pretty.
    void putKey(std::string_view key, bool inlineText = false);
    void newLine(int depth);
    void passToSink();
    // The quoted, escaped text, with room left for `after` more bytes.
    // `inlineText`: 24 bytes are readable from the start of the text (a
    // short DBText), so short text is taken in whole blocks.
    void putString(std::string_view text, size_t after = 0, bool inlineText = false);
    void putEscapedString(std::string_view text, size_t after);
    void putLongString(std::string_view text);
    void putNumber(double v);
    void room(size_t bytes)
    {
        if (mLength + bytes > kBufferSize)
            flush();
    }
    void put(char c) { mBuffer[mLength++] = c; }
    void flush();

    std::string& mOut;
    bool mPretty;
    DBJsonSink* mSink = nullptr;
    size_t mLength = 0;
    char mBuffer[kBufferSize];
};
