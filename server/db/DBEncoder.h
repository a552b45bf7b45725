#pragma once

#include "server/db/DBDeflateChunk.h"
#include "server/db/DBJsonSink.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <vector>

// Encodes database text the way DBCodec::encode does, as it arrives: the
// text is scrambled, deflated and the compressed bytes scrambled in turn.
// Text is cut into pieces of kPieceSize; every full piece is compressed on
// a worker thread while the caller goes on writing, and the pieces are
// joined in order into one zlib stream. Text of one piece never starts a
// thread. Throws std::runtime_error when zlib fails (on the caller's
// thread, from the call that collects the failed piece).
class DBEncoder : public DBJsonSink {
public:
    static constexpr size_t kPieceSize = 1 << 20;

    DBEncoder();
    ~DBEncoder() override;
    DBEncoder(const DBEncoder&) = delete;
    DBEncoder& operator=(const DBEncoder&) = delete;

    void take(std::string& text) override;
    void append(std::string_view text);
    // A piece compressed elsewhere (not the last: finish() ends the stream),
    // placed after all the text appended so far.
    void appendCompressed(const DBDeflateChunk& chunk);
    // The encoded bytes of all the text appended; the encoder is spent.
    std::vector<uint8_t> finish();

    // Bytes of text appended so far.
    size_t textSize() const { return mTextSize; }

private:
    // Pieces in flight at most: bounds the threads and the memory a save
    // holds beyond its text.
    static constexpr size_t kMaxPending = 3;

    void startPiece();
    void collectOldest();
    void place(const DBDeflateChunk& chunk);

    std::vector<uint8_t> mPiece;
    std::deque<std::future<DBDeflateChunk>> mPending;
    std::vector<uint8_t> mPacked;
    uint32_t mAdler = 1;
    size_t mTextSize = 0;
};
