#include "server/db/DBEncoder.h"

#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

// Text scrambled ahead of deflate at a time.
constexpr size_t kBlock = 64 * 1024;

}  // namespace

DBEncoder::DBEncoder() : mStream(std::make_unique<z_stream_s>()), mBlock(kBlock), mPacked(kBlock)
{
    // The fastest level keeps a save short (it blocks the logic loop); any
    // level reads back with the same inflate.
    if (deflateInit(mStream.get(), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("database text could not be compressed");
}

DBEncoder::~DBEncoder()
{
    deflateEnd(mStream.get());
}

void DBEncoder::take(std::string& text)
{
    append(text);
    text.clear();
}

void DBEncoder::append(std::string_view text)
{
    const auto& e = DBScrambleTable::encode();
    mTextSize += text.size();
    for (size_t read = 0; read < text.size();) {
        const size_t n = std::min(mBlock.size(), text.size() - read);
        for (size_t i = 0; i < n; ++i)
            mBlock[i] = e[static_cast<uint8_t>(text[read + i])];
        read += n;
        deflateBlock(n, false);
    }
}

std::vector<uint8_t> DBEncoder::finish()
{
    deflateBlock(0, true);
    mPacked.resize(mStream->total_out);
    return std::move(mPacked);
}

void DBEncoder::deflateBlock(size_t size, bool last)
{
    const auto& e = DBScrambleTable::encode();
    z_stream& zs = *mStream;
    zs.next_in = mBlock.data();
    zs.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    // Until deflate has taken the whole block (and, for the last one,
    // written the end of the stream).
    while (last ? rc != Z_STREAM_END : zs.avail_in > 0) {
        if (zs.total_out == mPacked.size())
            mPacked.resize(mPacked.size() + mPacked.size() / 2);
        zs.next_out = mPacked.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(std::min<size_t>(mPacked.size() - zs.total_out, UINT_MAX));
        rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw std::runtime_error("database text could not be compressed");
        for (; mScrambledUpTo < zs.total_out; ++mScrambledUpTo)
            mPacked[mScrambledUpTo] = e[mPacked[mScrambledUpTo]];
    }
}
