// Database file encoding: any bytes decode or are refused with a reason,
// never with a partial text; what decodes encodes and decodes again to the
// same text; and any text encodes and decodes back to itself.
#include "FuzzCheck.h"

#include "server/db/DBCodec.h"

#include <string>
#include <string_view>
#include <vector>

// Inflating can multiply the size by about a thousand; smaller inputs keep
// one run within the memory and time libFuzzer allows.
constexpr size_t kMaxCodecInput = 16 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxCodecInput)
        return 0;

    std::string text;
    std::string error;
    if (DBCodec::decode(data, size, text, error)) {
        const std::vector<uint8_t> again = DBCodec::encode(text);
        std::string back;
        FUZZ_CHECK(DBCodec::decode(again.data(), again.size(), back, error));
        FUZZ_CHECK(back == text);
    } else {
        FUZZ_CHECK(!error.empty());
    }

    // The input as a database's text.
    const std::string_view plain(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> encoded = DBCodec::encode(plain);
    std::string decoded;
    FUZZ_CHECK(DBCodec::decode(encoded.data(), encoded.size(), decoded, error));
    FUZZ_CHECK(decoded == plain);

    // A damaged byte is refused or, where zlib ignores it (padding bits),
    // decodes; either way the decoder stays inside its buffers.
    if (size >= 2 && !encoded.empty()) {
        std::vector<uint8_t> damaged = encoded;
        damaged[data[0] % damaged.size()] ^= static_cast<uint8_t>(data[1] | 1);
        std::string partial;
        error.clear();
        if (!DBCodec::decode(damaged.data(), damaged.size(), partial, error))
            FUZZ_CHECK(!error.empty());
    }

    // A file cut short anywhere is refused, never read as a shorter text.
    if (!encoded.empty()) {
        const size_t cut = size % encoded.size();
        std::string partial;
        error.clear();
        FUZZ_CHECK(!DBCodec::decode(encoded.data(), cut, partial, error));
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
