#pragma once

// The one table of texts fed to every place text crosses an encoding (the
// window, the widgets, the server's documents, logs and console). Each test
// keeps its own columns: what comes back where a text does not come back
// whole, keyed by the input's name.

#include <map>
#include <string>
#include <vector>

struct TextEdgeInput {
    const char* name;
    std::string text;
};

// 1 MB of one double-byte character of the code page.
inline const std::string& textEdgeMegabyte()
{
    static const std::string text = [] {
        std::string bytes;
        bytes.reserve(1024 * 1024);
        for (int i = 0; i < 512 * 1024; ++i)
            bytes += "\xD6\xD0";
        return bytes;
    }();
    return text;
}

// The program's texts, in the ANSI code page (GBK).
inline const std::vector<TextEdgeInput>& textEdgeAnsiInputs()
{
    static const std::vector<TextEdgeInput> inputs = {
        {"whole characters", "\xD6\xD0\xCE\xC4"},
        // 這 說 乗: second bytes below 0x80 ('@', 'f') and equal to '\\'.
        {"second bytes 0x40-0x7E and 0x5C", "\xDF\x40\xD5\x66\x81\x5C"},
        {"a lone lead byte", "ab\xD6"},
        // 0x80 is a character of its own (it reads as U+0080); 0xFF is none.
        {"single high bytes",
         "\x80\xFF"
         "a"},
        {"a NUL", std::string("a\0b", 3)},
        {"1 MB", textEdgeMegabyte()},
    };
    return inputs;
}

// Texts from the desktop and the scripts, in UTF-8.
inline const std::vector<TextEdgeInput>& textEdgeUtf8Inputs()
{
    static const std::vector<TextEdgeInput> inputs = {
        {"whole characters", "\xE4\xB8\xAD\xE6\x96\x87"},
        // 這 說 乗, whose code-page second bytes are '@', 'f' and '\\'.
        {"second bytes 0x40-0x7E and 0x5C", "\xE9\x80\x99\xE8\xAA\xAA\xE4\xB9\x97"},
        // An emoji (past U+FFFF) and a Thai letter.
        {"a character outside the code page", "a\xF0\x9F\x98\x80\xE0\xB8\x81"},
        {"invalid UTF-8", "a\xC3("},
    };
    return inputs;
}

// The text of the input named `name` in `inputs` (empty when there is none).
inline const std::string& textEdgeText(const std::vector<TextEdgeInput>& inputs, const std::string& name)
{
    static const std::string none;
    for (const TextEdgeInput& input : inputs) {
        if (name == input.name)
            return input.text;
    }
    return none;
}

// A column: the replacements it states, by input name; an input it does not
// name comes back whole.
using TextEdgeColumn = std::map<std::string, std::string>;

inline std::string textEdgeExpected(const TextEdgeColumn& column, const TextEdgeInput& input)
{
    auto stated = column.find(input.name);
    return stated == column.end() ? input.text : stated->second;
}
