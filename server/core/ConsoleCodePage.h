#pragma once

#include <cstddef>
#include <string>

// Conversion between the console's code page ("ANSI" for the server's
// scripts) and UTF-8, the scripts' encoding. An empty name or UTF-8 makes
// both directions the identity, which is what a UTF-8 console needs.
class ConsoleCodePage {
public:
    // Texts longer than this are returned unchanged.
    static constexpr size_t MAX_CONVERTED = 3000;

    ConsoleCodePage() = default;
    explicit ConsoleCodePage(std::string ansiName);

    // toAnsi true: UTF-8 to the console code page; false: the reverse. The
    // client's convert does the same: the text up to its first NUL byte,
    // through UTF-16; a byte that is no character of the source becomes
    // '?' (to the code page) or U+FFFD (to UTF-8), a character the code page
    // lacks becomes '?' for each UTF-16 unit, and the rest is converted. An
    // unknown code page leaves the text unchanged.
    std::string convert(const std::string& text, bool toAnsi) const;

    // An error message for the console: only its quoted parts (names and
    // texts Lua quotes) are converted, first those in single quotes, then
    // those in double quotes.
    std::string toConsoleText(const std::string& text) const;

    bool isIdentity() const { return mAnsiName.empty(); }

private:
    std::string convertQuoted(const std::string& text, char quote) const;

    std::string mAnsiName;
};
