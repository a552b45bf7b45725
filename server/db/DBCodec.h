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

    // Inflates a whole zlib stream, growing the output as needed.
    static bool inflateGrowing(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, std::string& error);

    // Inflated text beyond this is treated as damage rather than data.
    static constexpr size_t kMaxTextSize = size_t(1) << 30;
};
