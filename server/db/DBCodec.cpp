#include "server/db/DBCodec.h"

#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

std::vector<uint8_t> DBCodec::encode(std::string_view text)
{
    // One pass: the text is scrambled a block at a time into deflate, and
    // each run of compressed bytes is scrambled where deflate left it, so
    // the text is never copied whole. The fastest level keeps a save short
    // (it blocks the logic loop); any level reads back with the same
    // inflate.
    const auto& e = DBScrambleTable::encode();
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("database text could not be compressed");
    std::vector<uint8_t> packed;
    // Text compresses to well under a quarter; the buffer grows if not.
    packed.resize(text.size() / 4 + 256);
    size_t scrambledUpTo = 0;
    std::vector<uint8_t> block(std::min(kEncodeBlock, text.size() + 1));
    size_t read = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && read < text.size()) {
            const size_t n = std::min(block.size(), text.size() - read);
            for (size_t i = 0; i < n; ++i)
                block[i] = e[static_cast<uint8_t>(text[read + i])];
            read += n;
            zs.next_in = block.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        if (zs.total_out == packed.size())
            packed.resize(packed.size() + packed.size() / 2);
        const size_t room = std::min<size_t>(packed.size() - zs.total_out, UINT_MAX);
        zs.next_out = packed.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(room);
        rc = deflate(&zs, read == text.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            throw std::runtime_error("database text could not be compressed");
        }
        for (; scrambledUpTo < zs.total_out; ++scrambledUpTo)
            packed[scrambledUpTo] = e[packed[scrambledUpTo]];
    }
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    return packed;
}

bool DBCodec::inflateGrowing(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (length == 0) {
        error = "the file is empty";
        return false;
    }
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
    out.resize(length + length / 2 + 64);
    int rc = Z_OK;
    while (true) {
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
        if (out.size() >= kMaxTextSize) {
            error = "the inflated text is too large";
            inflateEnd(&zs);
            return false;
        }
        out.resize(std::min(kMaxTextSize, out.size() + out.size() / 2));
    }
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return true;
}

bool DBCodec::decode(const uint8_t* bytes, size_t length, std::string& text, std::string& error)
{
    const auto& d = DBScrambleTable::decode();
    std::vector<uint8_t> unscrambled(bytes, bytes + length);
    for (auto& b : unscrambled)
        b = d[b];
    std::vector<uint8_t> inflated;
    if (!inflateGrowing(unscrambled.data(), unscrambled.size(), inflated, error))
        return false;
    text.resize(inflated.size());
    for (size_t i = 0; i < inflated.size(); ++i)
        text[i] = static_cast<char>(d[inflated[i]]);
    return true;
}
