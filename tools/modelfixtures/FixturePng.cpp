/*
 * Builds a PNG in memory from its signature and three chunks. The pixel rows are laid out raw,
 * wrapped in a zlib stream that copies them uncompressed, and framed as chunks whose lengths and
 * checksums are computed here, so no compression library is needed.
 */
#include "FixturePng.h"

#include <vector>

namespace modelfix {

namespace {

uint32_t crc32(const std::string& bytes, size_t from)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void putBig32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length counts data alone, while the CRC also covers the four type bytes.
void chunk(std::string& out, const char* type, const std::string& data)
{
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    putBig32(out, crc32(body, 0));
}

// A zlib stream of stored blocks (no compression).
std::string storedZlib(const std::string& raw)
{
    std::string out("\x78\x01", 2);
    size_t at = 0;
    // A stored block's length is 16 bits, so 70000 bytes become a block of 65535 and a final one
    // of 4465. Testing at the end gives empty input its one final block.
    do {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        const bool last = at + n == raw.size();
        out.push_back(static_cast<char>(last ? 1 : 0));
        out.push_back(static_cast<char>(n & 0xff));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xff));
        out.push_back(static_cast<char>((~n >> 8) & 0xff));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, stored big-endian unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, b << 16 | a);
    return out;
}

}  // namespace

std::string writeSolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    chunk(out, "IHDR", header);
    std::string raw;
    // A row takes 1 + 4 * width bytes, so a 2 x 2 picture gives 18.
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        for (int x = 0; x < width; ++x)
            raw += std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
    }
    chunk(out, "IDAT", storedZlib(raw));
    chunk(out, "IEND", std::string());
    return out;
}

}  // namespace modelfix
