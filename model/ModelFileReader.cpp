/*
 * Walks a byte span with one position and one failure flag that is never cleared. Each read asks
 * take or tests the bounds itself before it touches the data, and the position moves only after
 * that test passed.
 */
#include "model/ModelFileReader.h"

#include <cstring>

ModelFileReader::ModelFileReader(const uint8_t* data, size_t size, size_t position)
    : mData(data), mSize(data ? size : 0), mPosition(position)
{
    // Keeps the position within the size while the reader is ok, so the subtraction in take cannot
    // wrap.
    if (position > mSize)
        mFailed = true;
}

bool ModelFileReader::take(size_t n)
{
    // Compares with what is left instead of adding n to the position, as that sum could overflow.
    if (mFailed || n > mSize - mPosition) {
        mFailed = true;
        return false;
    }
    return true;
}

uint8_t ModelFileReader::u8()
{
    if (!take(1))
        return 0;
    return mData[mPosition++];
}

uint16_t ModelFileReader::u16()
{
    if (!take(2))
        return 0;
    const uint16_t value = static_cast<uint16_t>(mData[mPosition] | mData[mPosition + 1] << 8);
    mPosition += 2;
    return value;
}

int32_t ModelFileReader::i32()
{
    if (!take(4))
        return 0;
    uint32_t value = 0;
    // From the highest byte down: 01 02 00 00 gives 513.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | mData[mPosition + static_cast<size_t>(i)];
    mPosition += 4;
    return static_cast<int32_t>(value);
}

float ModelFileReader::f32()
{
    const uint32_t bits = static_cast<uint32_t>(i32());
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string ModelFileReader::text()
{
    const int32_t length = i32();
    // The sign is tested before the cast. If the length itself did not fit, it reads 0 and take
    // still fails.
    if (length < 0 || static_cast<uint32_t>(length) > kMaxText || !take(static_cast<size_t>(length))) {
        mFailed = true;
        return std::string();
    }
    std::string value(reinterpret_cast<const char*>(mData + mPosition), static_cast<size_t>(length));
    mPosition += static_cast<size_t>(length);
    return value;
}

size_t ModelFileReader::skip(int64_t count, size_t elementSize)
{
    if (mFailed || count < 0) {
        mFailed = true;
        return 0;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
    // Dividing back finds a product that wrapped in 64 bits.
    if (elementSize != 0 && bytes / elementSize != static_cast<uint64_t>(count)) {
        mFailed = true;
        return 0;
    }
    if (bytes > mSize - mPosition) {
        mFailed = true;
        return 0;
    }
    // A count of 0 answers the current position, even at the end of the data. Since 0 can be a
    // real offset too, callers tell failure by ok().
    const size_t start = mPosition;
    mPosition += static_cast<size_t>(bytes);
    return start;
}
