#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian reads from a byte span that never pass its end: a read
// beyond it yields zero and marks the reader short.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    int16_t i16() { return static_cast<int16_t>(static_cast<uint16_t>(take(2))); }
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(take(4))); }
    bool shortRead() const { return mShort; }
    size_t position() const { return mPos; }

private:
    uint32_t take(size_t n)
    {
        if (mSize - mPos < n) {
            mPos = mSize;
            mShort = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= static_cast<uint32_t>(mData[mPos + i]) << (8 * i);
        mPos += n;
        return value;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mShort = false;
};
