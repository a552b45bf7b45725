#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// MSB-first bit reader over a fixed byte range. Reading past the end yields
// zero bits and marks the reader as overrun, so hostile lengths can never
// move a read outside the range.
class Mp3BitReader {
public:
    Mp3BitReader() = default;
    Mp3BitReader(const uint8_t* data, size_t bytes) : mData(data), mBits(bytes * 8) {}

    // The bits from the position on, first bit highest. At least the first
    // 57 are the stream's (zero past its end); the bits after them are zero.
    uint64_t window() const
    {
        // Eight bytes at a time whenever they are all in range.
        size_t byte = mPos >> 3;
        size_t size = mBits >> 3;
        uint64_t window = 0;
        if (byte < size && size - byte >= 8) {
            std::memcpy(&window, mData + byte, 8);
            window = fromBigEndian(window);
        } else {
            for (size_t i = 0; i < 8; ++i) {
                window <<= 8;
                if (byte + i < size) {
                    window |= mData[byte + i];
                }
            }
        }
        return window << (mPos & 7);
    }

    // n in 0..32.
    uint32_t peek(int n) const { return n == 0 ? 0 : uint32_t(window() >> (64 - n)); }

    void skip(int n) { mPos += size_t(n); }

    // n in 0..32.
    uint32_t read(int n)
    {
        uint32_t value = peek(n);
        mPos += size_t(n);
        return value;
    }

    bool readBit() { return read(1) != 0; }

    size_t position() const { return mPos; }
    void setPosition(size_t bits) { mPos = bits; }
    size_t sizeInBits() const { return mBits; }
    bool overrun() const { return mPos > mBits; }

private:
    static uint64_t fromBigEndian(uint64_t value)
    {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return __builtin_bswap64(value);
#else
        uint64_t result = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (int i = 0; i < 8; ++i) {
            result = (result << 8) | bytes[i];
        }
        return result;
#endif
    }

    const uint8_t* mData = nullptr;
    size_t mBits = 0;
    size_t mPos = 0;
};
