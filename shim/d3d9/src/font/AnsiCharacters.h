// Characters of a text in the ANSI code page of the Win32 stand-in: how many
// bytes the character at a position takes, and its code point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d3dxfont {

class AnsiCharacters {
public:
    // For the process's ANSI code page (GetACP).
    AnsiCharacters();
    explicit AnsiCharacters(unsigned codePage);

    // Bytes of the character that starts text[0]; at least 1, at most left.
    std::size_t length(const unsigned char* text, std::size_t left) const;
    // The code point of the character's bytes; U+FFFD when they do not
    // decode.
    std::uint32_t decode(const unsigned char* bytes, std::size_t length) const;
    // The bytes packed into one key (at most four).
    static std::uint32_t key(const unsigned char* bytes, std::size_t length);

private:
    enum class Kind { SingleByte, DoubleByte, Utf8 };
    unsigned mCodePage;
    Kind mKind;
};

}  // namespace d3dxfont
