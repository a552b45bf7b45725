#include "server/db/DBDeflateChunk.h"

#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

namespace {

struct DeflateStream {
    z_stream zs{};
    bool open = false;
    ~DeflateStream()
    {
        if (open)
            deflateEnd(&zs);
    }
};

}  // namespace

DBDeflateChunk DBDeflateChunk::compress(std::vector<uint8_t> text, bool last)
{
    const auto& e = DBScrambleTable::encode();
    for (auto& b : text)
        b = e[b];

    DBDeflateChunk chunk;
    chunk.textSize = text.size();
    chunk.adler = static_cast<uint32_t>(adler32_z(1, text.data(), text.size()));

    // The fastest level keeps a save short (it blocks the logic loop); any
    // level reads back with the same inflate. The settings are deflateInit's
    // but for the wrapper, so a text of one piece encodes as it always did.
    DeflateStream stream;
    if (deflateInit2(&stream.zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("database text could not be compressed");
    stream.open = true;
    z_stream& zs = stream.zs;
    if (text.size() > UINT_MAX)
        throw std::runtime_error("database text could not be compressed");
    zs.next_in = text.data();
    zs.avail_in = static_cast<uInt>(text.size());
    chunk.packed.resize(deflateBound(&zs, static_cast<uLong>(text.size())) + 16);
    // A sync flush ends a middle piece on a byte boundary without the final
    // block, so the next piece's blocks follow on.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc = Z_OK;
    while (true) {
        if (zs.total_out == chunk.packed.size())
            chunk.packed.resize(chunk.packed.size() + chunk.packed.size() / 2);
        zs.next_out = chunk.packed.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(std::min<size_t>(chunk.packed.size() - zs.total_out, UINT_MAX));
        rc = deflate(&zs, flush);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw std::runtime_error("database text could not be compressed");
        if (last ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out > 0))
            break;
    }
    chunk.packed.resize(zs.total_out);
    for (auto& b : chunk.packed)
        b = e[b];
    return chunk;
}
