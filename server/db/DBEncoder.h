#pragma once

#include "server/db/DBJsonSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct z_stream_s;

// Encodes database text the way DBCodec::encode does, as it arrives: each
// block is scrambled, deflated and the compressed bytes scrambled in turn,
// into one growing buffer. Throws std::runtime_error when zlib fails.
class DBEncoder : public DBJsonSink {
public:
    DBEncoder();
    ~DBEncoder() override;
    DBEncoder(const DBEncoder&) = delete;
    DBEncoder& operator=(const DBEncoder&) = delete;

    void take(std::string& text) override;
    void append(std::string_view text);
    // The encoded bytes of all the text appended; the encoder is spent.
    std::vector<uint8_t> finish();

    // Bytes of text appended so far.
    size_t textSize() const { return mTextSize; }

private:
    // Deflates `size` scrambled bytes from mBlock.
    void deflateBlock(size_t size, bool last);

    std::unique_ptr<z_stream_s> mStream;
    std::vector<uint8_t> mBlock;
    std::vector<uint8_t> mPacked;
    size_t mScrambledUpTo = 0;
    size_t mTextSize = 0;
};
