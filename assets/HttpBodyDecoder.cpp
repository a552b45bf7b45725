/*
 * Inflates a response body through a chain of zlib streams, one per content coding. The first feed
 * builds the chain from the collected codings, so they must all be added before it. Each layer
 * inflates into a block and hands it to the next layer or, from the last one, to the sink, so one
 * feed call runs the whole chain. A false from any step travels back up and ends the feed. The
 * layers share one count of inflated bytes, which proceed is asked about.
 */
#include "assets/HttpBodyDecoder.h"

#include <strings.h>

HttpBodyDecoder::~HttpBodyDecoder()
{
    reset();
}

void HttpBodyDecoder::reset()
{
    for (auto& layer : mLayers) {
        // A layer that never started has no zlib state to free.
        if (layer->started)
            inflateEnd(&layer->stream);
    }
    mLayers.clear();
    mCodings.clear();
    mInflated = 0;
}

bool HttpBodyDecoder::addCodings(const std::string& value)
{
    size_t at = 0;
    while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos)
            comma = value.size();
        size_t begin = value.find_first_not_of(" \t\r\n", at);
        // In "gzip, deflate" the second token runs from 6 to 12. An empty item makes begin land on
        // the comma or beyond, which gives an empty token.
        size_t end = value.find_last_not_of(" \t\r\n", comma == 0 ? 0 : comma - 1);
        std::string token = begin < comma && end != std::string::npos && end >= begin
                                ? value.substr(begin, end - begin + 1)
                                : std::string();
        at = comma + 1;
        if (token.empty() || strcasecmp(token.c_str(), "identity") == 0)
            continue;
        // The count runs over all values added since the last reset, and identity does not use it
        // up.
        if (mCodings.size() >= kMaxCodings)
            return false;
        if (strcasecmp(token.c_str(), "gzip") == 0 || strcasecmp(token.c_str(), "x-gzip") == 0)
            mCodings.push_back(Coding::Gzip);
        else if (strcasecmp(token.c_str(), "deflate") == 0)
            mCodings.push_back(Coding::Deflate);
        else
            return false;
    }
    return true;
}

bool HttpBodyDecoder::feed(const uint8_t* data, size_t size, const Sink& sink, const Proceed& proceed)
{
    if (mLayers.empty()) {
        for (auto it = mCodings.rbegin(); it != mCodings.rend(); ++it) {
            mLayers.push_back(std::make_unique<Layer>());
            mLayers.back()->coding = *it;
        }
    }
    return feedLayer(0, data, size, Output{sink, proceed});
}

bool HttpBodyDecoder::complete() const
{
    // No layers means nothing was fed: that is whole only if no coding was announced.
    if (mLayers.empty())
        return mCodings.empty();
    for (const auto& layer : mLayers) {
        if (!layer->ended)
            return false;
    }
    return true;
}

bool HttpBodyDecoder::handOn(size_t index, const uint8_t* data, size_t size, const Output& out)
{
    if (size == 0)
        return true;
    return index + 1 < mLayers.size() ? feedLayer(index + 1, data, size, out) : out.sink(data, size);
}

bool HttpBodyDecoder::feedLayer(size_t index, const uint8_t* data, size_t size, const Output& out)
{
    Layer& layer = *mLayers[index];
    if (!layer.started) {
        int windowBits = 15 + 16;  // gzip wrapper only
        if (layer.coding == Coding::Deflate) {
            // The two bytes may come in separate calls, so they are held in the layer until both
            // are there.
            while (layer.headSize < 2 && size > 0) {
                layer.head[layer.headSize++] = *data++;
                --size;
            }
            if (layer.headSize < 2)
                return true;
            const unsigned header = unsigned(layer.head[0]) << 8 | layer.head[1];
            // Bytes 78 9C make 30876, which is 31 times 996, and the low four bits of 78 are 8: a
            // zlib wrapper. Otherwise the negative value asks zlib for raw deflate.
            windowBits = (layer.head[0] & 0x0F) == Z_DEFLATED && header % 31 == 0 ? 15 : -15;
        }
        if (inflateInit2(&layer.stream, windowBits) != Z_OK)
            return false;
        layer.started = true;
        // The held bytes belong to the stream and must go in ahead of the rest.
        if (layer.headSize > 0 && !inflateInto(index, layer.head, layer.headSize, out))
            return false;
    }
    return inflateInto(index, data, size, out);
}

bool HttpBodyDecoder::skipPadding(Layer& layer)
{
    z_stream& stream = layer.stream;
    while (stream.avail_in > 0 && *stream.next_in == 0) {
        ++stream.next_in;
        --stream.avail_in;
    }
    // Kept in the layer, since the zeros may go on in the next feed.
    layer.padded = true;
    return stream.avail_in == 0;
}

bool HttpBodyDecoder::inflateInto(size_t index, const uint8_t* data, size_t size, const Output& out)
{
    Layer& layer = *mLayers[index];
    // Each layer needs its own block, as the next layer runs while this one is still being read.
    uint8_t block[kBlockSize];
    z_stream& stream = layer.stream;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = 0;
    size_t left = size;
    // zlib may hold output back when a block fills: it is asked again then,
    // even with no input left.
    bool full = false;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            // avail_in is narrower than size_t on 64-bit platforms, so large input goes in by
            // pieces of at most 1 GiB.
            const uInt take = left > 0x40000000u ? 0x40000000u : uInt(left);
            stream.avail_in = take;
            left -= take;
        }
        if (stream.avail_in == 0 && !full)
            break;
        if (layer.ended) {
            // Only gzip may go on: its members may follow one another, and
            // zeros may pad the last. Any byte after a deflate stream is damage.
            if (layer.coding != Coding::Gzip)
                return false;
            if (layer.padded || *stream.next_in == 0) {
                if (!skipPadding(layer))
                    return false;
                continue;
            }
            // Another member begins: the stream starts afresh but keeps its gzip setting.
            if (inflateReset(&stream) != Z_OK)
                return false;
            layer.ended = false;
        }
        if (!out.proceed(mInflated))
            return false;
        stream.next_out = block;
        stream.avail_out = sizeof block;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof block - stream.avail_out;
        // Z_BUF_ERROR only says that no progress was possible, which is sorted out below.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return false;
        mInflated += produced;
        if (!handOn(index, block, produced, out))
            return false;
        // If exactly 16384 bytes came out and no input is left, one more call is made; it may
        // yield nothing, and that ends the loop.
        full = produced == sizeof block;
        if (rc == Z_STREAM_END) {
            layer.ended = true;
            // Must be cleared: another turn without input would read next_in past the end of the
            // data.
            full = false;
        } else if (rc == Z_BUF_ERROR && produced == 0) {
            // Input is left, yet an empty block got nothing from it: the stream cannot go on.
            if (stream.avail_in > 0)
                return false;
            full = false;
        }
    }
    return true;
}
