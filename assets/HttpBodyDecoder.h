#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Undoes a response's content codings (gzip and deflate, stacked at most
// kMaxCodings deep) as its bytes arrive. The transfer library takes the end
// of the transfer for the end of the body, so a compressed stream that a
// server cut short would pass for a whole file: complete() says whether
// every stream ended, with its check value. What the bytes inflate to is
// handed on a block at a time, so its bound is checked before it is kept.
// A few bytes may inflate to a great deal, or to nothing at all (empty
// gzip members under a deflate layer), so every step of inflating, of any
// layer, first asks whether to go on: that is where a cancel and a bound
// on the work are seen.
class HttpBodyDecoder {
public:
    static constexpr size_t kMaxCodings = 2;
    // Inflated bytes are handed on in blocks of at most this many.
    static constexpr size_t kBlockSize = 16384;
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;
    // Asked before each step of inflating (at most kBlockSize bytes out of
    // one layer) with the bytes every layer inflated so far; false stops.
    using Proceed = std::function<bool(uint64_t inflated)>;

    HttpBodyDecoder() = default;
    ~HttpBodyDecoder();
    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    // Adds the codings of one Content-Encoding value, in the order the
    // server applied them. False for a coding this decoder does not know,
    // or more than kMaxCodings in all.
    bool addCodings(const std::string& value);
    bool active() const { return !mCodings.empty(); }
    // Decodes bytes and hands the result to sink. False when the data is
    // damaged, sink refused a block or proceed said to stop.
    bool feed(const uint8_t* data, size_t size, const Sink& sink, const Proceed& proceed);
    // True once every coding's stream has ended whole.
    bool complete() const;
    // What every layer inflated so far, the bytes handed on between layers
    // included: the work the response has cost.
    uint64_t inflatedBytes() const { return mInflated; }
    // Forgets the codings and any stream state (a new response begins).
    void reset();

private:
    enum class Coding { Gzip, Deflate };
    struct Layer {
        Coding coding;
        z_stream stream{};
        bool started = false;
        bool ended = false;
        // Zeros after an ended gzip member: padding some servers add, taken
        // as the end of the stream; nothing but zeros may follow.
        bool padded = false;
        // A deflate stream's first two bytes tell a zlib wrapper from raw
        // deflate, which servers send under the same name.
        uint8_t head[2] = {};
        size_t headSize = 0;
    };

    struct Output {
        const Sink& sink;
        const Proceed& proceed;
    };

    bool feedLayer(size_t index, const uint8_t* data, size_t size, const Output& out);
    bool inflateInto(size_t index, const uint8_t* data, size_t size, const Output& out);
    bool handOn(size_t index, const uint8_t* data, size_t size, const Output& out);
    // Past the end of a gzip member: skips zero padding; false for
    // anything else after padding. Leaves the stream at the next byte.
    static bool skipPadding(Layer& layer);

    std::vector<Coding> mCodings;
    // In decoding order: the last coding applied is undone first.
    std::vector<std::unique_ptr<Layer>> mLayers;
    uint64_t mInflated = 0;
};
