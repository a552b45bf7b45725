/*
 * Builds file contents in memory, as byte strings, out of long runs of one frame or one byte. The
 * PNG builder wraps a deflated run of zeros in chunks, each made by pngChunk with its length and
 * checksum, while the MP3 builder repeats one fixed frame. Long fills go through zlib block by
 * block, so the raw fill is not held whole.
 */
#include "WorstCaseFiles.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace worstcase {

std::string repeat(const std::string& piece, std::size_t n)
{
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

void put32be(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

void put32le(std::string& s, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

void pngChunk(std::string& s, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the four type bytes as
    // well.
    put32be(s, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    s += body;
    put32be(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string deflatedRun(const std::string& head, char fill, std::size_t fillBytes, const std::string& tail, int level)
{
    z_stream z{};
    deflateInit(&z, level);
    const std::vector<Bytef> block(1 << 20, static_cast<Bytef>(fill));
    std::vector<Bytef> out(1 << 16);
    std::string deflated;
    const auto feed = [&](const Bytef* bytes, std::size_t length, int flush) {
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = uInt(length);
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // it leaves room.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(reinterpret_cast<const Bytef*>(head.data()), head.size(), Z_NO_FLUSH);
    for (std::size_t left = fillBytes; left > 0;) {
        const std::size_t take = std::min(left, block.size());
        feed(block.data(), take, Z_NO_FLUSH);
        left -= take;
    }
    // Z_FINISH comes last, even with an empty tail, since it writes the end of the stream.
    feed(reinterpret_cast<const Bytef*>(tail.data()), tail.size(), Z_FINISH);
    deflateEnd(&z);
    return deflated;
}

std::string deflatedZeros(std::size_t rawBytes, int level)
{
    return deflatedRun("", '\0', rawBytes, "", level);
}

std::string silentMp3(std::size_t frames)
{
    // The length is given because the literal holds a zero byte; 20 more bytes make each frame 24
    // long.
    std::string frame("\xFF\xF3\x14\x00", 4);
    frame.append(20, '\0');
    return repeat(frame, frames);
}

std::string blackPng(uint32_t width, uint32_t height, std::size_t rawBytes, int level)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    pngChunk(s, "IHDR", ihdr);
    pngChunk(s, "IDAT", deflatedZeros(rawBytes, level));
    pngChunk(s, "IEND", "");
    return s;
}

}  // namespace worstcase
