#include "server/db/DBEncoder.h"

#include "server/db/DBScrambleTable.h"

#include <zlib.h>

#include <algorithm>

namespace {

// deflateInit's header for the fastest level: deflate, a 32 KB window, the
// check bits, level field "fastest".
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

}  // namespace

DBEncoder::DBEncoder()
{
    mPiece.reserve(kPieceSize);
    mPacked.assign(std::begin(kZlibHeader), std::end(kZlibHeader));
}

DBEncoder::~DBEncoder()
{
    // A save given up half-way (an exception while writing) waits here for
    // its pieces: a worker never outlives the encoder.
    for (auto& pending : mPending)
        if (pending.valid())
            pending.wait();
}

void DBEncoder::take(std::string& text)
{
    append(text);
    text.clear();
}

void DBEncoder::append(std::string_view text)
{
    mTextSize += text.size();
    while (!text.empty()) {
        const size_t n = std::min(kPieceSize - mPiece.size(), text.size());
        mPiece.insert(mPiece.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        text.remove_prefix(n);
        if (mPiece.size() == kPieceSize)
            startPiece();
    }
}

void DBEncoder::appendCompressed(const DBDeflateChunk& chunk)
{
    if (!mPiece.empty())
        startPiece();
    while (!mPending.empty())
        collectOldest();
    place(chunk);
    mTextSize += chunk.textSize;
}

void DBEncoder::startPiece()
{
    if (mPending.size() >= kMaxPending)
        collectOldest();
    std::vector<uint8_t> piece;
    piece.swap(mPiece);
    mPiece.reserve(kPieceSize);
    // The worker owns its piece outright; the future is the only hand-over.
    mPending.push_back(std::async(std::launch::async, DBDeflateChunk::compress, std::move(piece), false));
}

void DBEncoder::collectOldest()
{
    std::future<DBDeflateChunk> oldest = std::move(mPending.front());
    mPending.pop_front();
    place(oldest.get());
}

void DBEncoder::place(const DBDeflateChunk& chunk)
{
    mPacked.insert(mPacked.end(), chunk.packed.begin(), chunk.packed.end());
    mAdler = static_cast<uint32_t>(adler32_combine(mAdler, chunk.adler, static_cast<z_off_t>(chunk.textSize)));
}

std::vector<uint8_t> DBEncoder::finish()
{
    // The last piece (possibly empty) ends the stream; the caller compresses
    // it while the workers finish theirs.
    const DBDeflateChunk last = DBDeflateChunk::compress(std::move(mPiece), true);
    while (!mPending.empty())
        collectOldest();
    place(last);
    const auto& e = DBScrambleTable::encode();
    mPacked[0] = e[kZlibHeader[0]];
    mPacked[1] = e[kZlibHeader[1]];
    for (int shift = 24; shift >= 0; shift -= 8)
        mPacked.push_back(e[static_cast<uint8_t>(mAdler >> shift)]);
    return std::move(mPacked);
}
