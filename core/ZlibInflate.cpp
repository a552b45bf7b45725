#include "core/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

bool ZlibInflate::inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit, Trailing trailing)
{
    out.clear();
    if (!data || size == 0 || size > UINT_MAX || limit == 0)
        return false;
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);

    // Start from 1.5 times the input, with a floor so that inputs of a byte
    // or two can grow, and grow by half each time the output fills up.
    size_t capacity = std::min(limit, std::max<size_t>(64, size + size / 2));
    // Growing the output may throw (bad_alloc under a memory limit): the
    // stream's own memory goes first.
    struct StreamEnd {
        z_stream& stream;
        ~StreamEnd() { inflateEnd(&stream); }
    } end{stream};
    out.resize(capacity);
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        stream.next_out = out.data() + produced;
        size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        stream.avail_out = static_cast<uInt>(room);
        rc = ::inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (stream.avail_out != 0) {
            // No progress possible: the input ended before the stream did.
            rc = Z_DATA_ERROR;
            break;
        }
        if (out.size() >= limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Reserved first: a resize past the capacity may take twice the old
        // size, which near the limit is a block half as large again as it.
        const size_t grown = std::min(limit, out.size() + out.size() / 2 + 1);
        out.reserve(grown);
        out.resize(grown);
    }
    if (rc != Z_STREAM_END || (trailing == Trailing::Refuse && stream.avail_in != 0)) {
        out.clear();
        return false;
    }
    out.resize(produced);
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
