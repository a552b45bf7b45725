/*
 * Computes a keyed 64-bit hash of a byte string with SipHash-2-4. The input is cut into 8-byte
 * words, each mixed into four state words seeded from the key, and a last word carries the
 * leftover bytes and the length. processKey draws its key once and then keeps it, so hashes agree
 * within one run but differ between runs and must not be stored or sent elsewhere.
 */
#include "core/QXKeyedHash.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

inline uint64_t rotl(uint64_t x, int b)
{
    // b must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void compress(uint64_t m)
    {
        // The word enters v3 before the two rounds and v0 after them, so the order of these steps
        // is part of the hash.
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

// Words are read little-endian, whatever the machine's order, as the
// algorithm defines them.
inline uint64_t readTail(const unsigned char* p, size_t n)
{
    // n is at most 8, which keeps the shift at 56 or less. Bytes 0x61 0x62 give 0x6261, and bytes
    // not supplied stay zero.
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i)
        word |= static_cast<uint64_t>(p[i]) << (8 * i);
    return word;
}

inline uint64_t readWord(const unsigned char* p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    // memcpy because p may have any alignment.
    std::memcpy(&word, p, sizeof word);
    return word;
#else
    return readTail(p, 8);
#endif
}

QXKeyedHash::Key drawKey()
{
    QXKeyedHash::Key key;
    try {
        std::random_device source;
        // Each draw yields 32 bits, so two of them fill one 64-bit half of the key.
        key.k0 = (static_cast<uint64_t>(source()) << 32) ^ source();
        key.k1 = (static_cast<uint64_t>(source()) << 32) ^ source();
    } catch (...) {
        // No random source: the clock and an address still differ from run
        // to run, which is all a table of this process needs.
        const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // Both halves are set again, since the source may have thrown after the first was drawn.
        key.k0 = now * 0x9E3779B97F4A7C15ull;
        key.k1 = reinterpret_cast<uintptr_t>(&key) ^ (now >> 17);
    }
    return key;
}

}  // namespace

uint64_t QXKeyedHash::of(std::string_view bytes, const Key& key)
{
    SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
               key.k1 ^ 0x7465646279746573ull};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    const size_t whole = size & ~static_cast<size_t>(7);
    for (size_t i = 0; i < whole; i += 8)
        s.compress(readWord(p + i));
    // At most 7 bytes are left, so the top byte is free for the length modulo 256. For 11 bytes,
    // one full word is mixed above, then 3 bytes with 0x0B on top. The length tells "a" from "a"
    // followed by a zero byte, and an empty input still mixes one word.
    s.compress(readTail(p + whole, size - whole) | (static_cast<uint64_t>(size) << 56));
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const QXKeyedHash::Key& QXKeyedHash::processKey()
{
    static const Key key = drawKey();
    return key;
}
