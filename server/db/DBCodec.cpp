/*
 * Converts database text to its file form and back. DBEncoder does the encoding; decoding maps the
 * file bytes through the decode table, inflates them, and maps the result through the same table.
 * decode copies its input and then shares the in-place path.
 */
#include "server/db/DBCodec.h"

#include "server/db/DBEncoder.h"
#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

std::vector<uint8_t> DBCodec::encode(std::string_view text)
{
    DBEncoder encoder;
    encoder.append(text);
    return encoder.finish();
}

namespace {

// A vector grows to exactly `size` (resize alone may take twice the room).
void growTo(std::vector<uint8_t>& out, size_t size)
{
    if (size > out.capacity()) {
        std::vector<uint8_t> larger;
        larger.reserve(size);
        larger.assign(out.begin(), out.end());
        out.swap(larger);
    }
    out.resize(size);
}

}  // namespace

bool DBCodec::inflateGrowing(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (length == 0) {
        error = "the file is empty";
        return false;
    }
    // avail_in is a uInt, so the cast below would cut a longer length.
    if (length > UINT_MAX) {
        error = "the file is too large";
        return false;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(bytes);
    zs.avail_in = static_cast<uInt>(length);
    // Sized before each growth against the bound: a small file claiming a
    // huge text stops at the bound, never at the allocator.
    growTo(out, std::min(DBCodec::kMaxTextSize, length + length / 2 + 64));
    int rc = Z_OK;
    while (true) {
        // Output resumes after the bytes already written; the pointer is taken afresh each turn
        // because growTo may move the buffer.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        rc = inflate(&zs, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with output space left means the input ran out: the
        // stream is truncated, and more output space would never help.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || zs.avail_out != 0) {
            error = zs.msg ? zs.msg : "the data are not a complete zlib stream";
            if (rc == Z_BUF_ERROR || rc == Z_OK)
                error = "the zlib stream is truncated";
            inflateEnd(&zs);
            return false;
        }
        if (out.size() >= DBCodec::kMaxTextSize) {
            error = "the text inflates past " + std::to_string(DBCodec::kMaxTextSize >> 20) + " MiB";
            inflateEnd(&zs);
            // Swapping with an empty vector frees the block, where clear would keep its capacity.
            std::vector<uint8_t>().swap(out);
            return false;
        }
        // A 100-byte input starts with 214 bytes of output, then grows to 321 and 481.
        growTo(out, std::min(DBCodec::kMaxTextSize, out.size() + out.size() / 2));
    }
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return true;
}

bool DBCodec::decode(const uint8_t* bytes, size_t length, std::string& text, std::string& error)
{
    // The in-place path consumes its vector, so the caller's bytes are copied first; text is
    // assigned only on success.
    std::vector<uint8_t> decoded(bytes, bytes + length);
    if (!decodeInPlace(decoded, error))
        return false;
    text.assign(decoded.begin(), decoded.end());
    return true;
}

bool DBCodec::decodeInPlace(std::vector<uint8_t>& bytes, std::string& error)
{
    const auto& d = DBScrambleTable::decode();
    for (auto& b : bytes)
        b = d[b];
    std::vector<uint8_t> text;
    const bool inflated = inflateGrowing(bytes.data(), bytes.size(), text, error);
    // Frees the compressed bytes before the text is unscrambled. This also runs after a failed
    // inflate, so the caller's vector is then left empty.
    std::vector<uint8_t>().swap(bytes);
    if (!inflated)
        return false;
    for (auto& b : text)
        b = d[b];
    bytes.swap(text);
    return true;
}
