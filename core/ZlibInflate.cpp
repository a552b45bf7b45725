#include "core/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Runs one stream through inflate. nextBlock(room) answers where the next
// output goes and sets room to its size; every byte counts against limit.
// True only for a whole stream within limit, followed by nothing when
// trailing bytes are refused; produced answers the bytes it made.
template <class NextBlock>
bool run(const uint8_t* data, size_t size, size_t limit, ZlibInflate::Trailing trailing, NextBlock nextBlock,
         size_t& produced)
{
    produced = 0;
    if (!data || size == 0 || size > UINT_MAX)
        return false;
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    // The stream's own memory goes however this ends.
    struct StreamEnd {
        z_stream& stream;
        ~StreamEnd() { inflateEnd(&stream); }
    } end{stream};
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        size_t room = 0;
        uint8_t* block = nextBlock(room);
        room = std::min<size_t>(room, UINT_MAX);
        const uInt before = stream.avail_in;
        stream.next_out = block;
        stream.avail_out = static_cast<uInt>(room);
        const int rc = ::inflate(&stream, Z_NO_FLUSH);
        const size_t got = room - stream.avail_out;
        if (got > limit - produced)
            return false;
        produced += got;
        if (rc == Z_STREAM_END)
            return trailing == ZlibInflate::Trailing::Ignore || stream.avail_in == 0;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // No progress: the input ended before the stream did.
        if (got == 0 && stream.avail_in == before)
            return false;
    }
}

constexpr size_t kScratch = 64 * 1024;

}  // namespace

bool ZlibInflate::inflatedSize(const uint8_t* data, size_t size, size_t limit, Trailing trailing, size_t& out)
{
    out = 0;
    if (limit == 0)
        return false;
    // The bytes are counted in a scratch block and dropped: nothing the size
    // of the output is taken before that size is known and within limit.
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[kScratch]);
    size_t produced = 0;
    const bool whole = run(
        data, size, limit, trailing,
        [&](size_t& room) {
            room = kScratch;
            return scratch.get();
        },
        produced);
    if (whole)
        out = produced;
    return whole;
}

bool ZlibInflate::inflateInto(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, Trailing trailing)
{
    // Straight into place. Once out is full, a byte of scratch lets the
    // stream read its end; a byte landing there is one past the size.
    uint8_t spare = 0;
    size_t produced = 0;
    const bool whole = run(
        data, size, outSize, trailing,
        [&](size_t& room) {
            if (produced == outSize) {
                room = 1;
                return &spare;
            }
            room = outSize - produced;
            return out + produced;
        },
        produced);
    return whole && produced == outSize;
}

bool ZlibInflate::inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit, Trailing trailing)
{
    out.clear();
    size_t inflated = 0;
    if (!inflatedSize(data, size, limit, trailing, inflated))
        return false;
    // Taken at exactly its size: an output grown by half at a time held a
    // block half as large again beside the one before it, twice the file
    // near the limit.
    std::vector<uint8_t> exact(inflated);
    if (!inflateInto(data, size, exact.data(), exact.size(), trailing))
        return false;
    out.swap(exact);
    return true;
}

bool ZlibInflate::deflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    uLongf bound = compressBound(static_cast<uLong>(size));
    out.resize(bound);
    int rc = compress2(out.data(), &bound, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(bound);
    return true;
}
