#pragma once

#include <cstddef>
#include <cstdint>

// MSB-first bit reader over a fixed byte range. Reading past the end yields
// zero bits and marks the reader as overrun, so hostile lengths can never
// move a read outside the range.
class Mp3BitReader {
public:
    Mp3BitReader() = default;
    Mp3BitReader(const uint8_t* data, size_t bytes) : mData(data), mBits(bytes * 8) {}

    // n in 0..24.
    uint32_t peek(int n) const
    {
        if (n == 0) {
            return 0;
        }
        size_t byte = mPos >> 3;
        uint32_t window = 0;
        size_t size = mBits >> 3;
        if (byte + 4 <= size) {
            window = (uint32_t(mData[byte]) << 24) | (uint32_t(mData[byte + 1]) << 16) |
                     (uint32_t(mData[byte + 2]) << 8) | uint32_t(mData[byte + 3]);
        } else {
            for (size_t i = 0; i < 4; ++i) {
                window <<= 8;
                if (byte + i < size) {
                    window |= mData[byte + i];
                }
            }
        }
        window <<= (mPos & 7);
        return window >> (32 - n);
    }

    void skip(int n) { mPos += size_t(n); }

    // n in 0..24.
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
    const uint8_t* mData = nullptr;
    size_t mBits = 0;
    size_t mPos = 0;
};
