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
