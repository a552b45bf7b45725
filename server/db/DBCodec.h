#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The database file encoding: the text's bytes through the scramble table,
// zlib-compressed, and the compressed bytes through the table again
// (DBEncoder does it block by block).
class DBCodec {
public:
    static std::vector<uint8_t> encode(std::string_view text);

    // False (with a reason) when the bytes are not a complete zlib stream:
    // empty, truncated or damaged files are reported, never decoded into a
    // partial or empty database.
    static bool decode(const uint8_t* bytes, size_t length, std::string& text, std::string& error);
    // The same on a file's bytes the caller gives up, which become the text:
    // they are unscrambled where they lie and freed once inflated, so a load
    // holds the file and the text together only while it inflates.
    static bool decodeInPlace(std::vector<uint8_t>& bytes, std::string& error);

    // Inflates a whole zlib stream, growing the output as needed, up to
    // kMaxTextSize. Each growth takes a block of exactly the next size (half
    // as large again), so the most it holds at once is the last two sizes.
    static bool inflateGrowing(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, std::string& error);

    // The text a database may hold: a file that inflates past it is refused
    // before more is allocated, and the store refuses a change that would
    // take its text past it, so what it saves always loads again.
    static constexpr size_t kMaxTextSize = size_t(96) << 20;
    // The most a file of that text can take (stored blocks of incompressible
    // text, with their headers); a larger file is refused unread.
    static constexpr size_t kMaxFileSize = kMaxTextSize + kMaxTextSize / 64 + (size_t(64) << 10);
};
