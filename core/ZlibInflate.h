#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One-shot zlib helpers (window bits 15) for pack records, script packs, the
// pack writer and the platform's uncompress. Inflation output is capped so
// that a tiny record cannot expand into all of memory; the engine passes the
// platform's inflate cap, so one setting bounds every inflation.
class ZlibInflate {
public:
    // Pack records know their exact length, so bytes after the stream mean
    // damage there; a script's uncompress has always ignored them.
    enum class Trailing { Refuse, Ignore };

    // True only for a complete, well-formed stream that fits within limit.
    // The stream is inflated twice, counted first and then into a block of
    // exactly its size: nothing is taken for a stream that fails or passes
    // the limit, and a whole one costs its own size once.
    static bool inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit,
                        Trailing trailing = Trailing::Refuse);
    // The first pass alone: what the stream inflates to, in out.
    static bool inflatedSize(const uint8_t* data, size_t size, size_t limit, Trailing trailing, size_t& out);
    // The second: inflates into out, which holds exactly outSize bytes (the
    // counted size); false when the stream is not exactly that.
    static bool inflateInto(const uint8_t* data, size_t size, uint8_t* out, size_t outSize,
                            Trailing trailing = Trailing::Refuse);

    // Default compression level, as the platform's compress.
    static bool deflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
};
