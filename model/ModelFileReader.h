#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the little-endian fields of the engine's model files from a byte
// span without ever leaving it. The first read that does not fit fails the
// reader: it and every later read yield zero or empty, so a caller may read
// a whole record and test ok() once. Sizes are computed in 64 bits, so no
// count from a file can wrap into a small allocation.
class ModelFileReader {
public:
    // Longest name or texture text accepted; model names are short, and a
    // longer one is a damaged file.
    static constexpr uint32_t kMaxText = 0xffff;

    ModelFileReader(const uint8_t* data, size_t size, size_t position = 0);

    bool ok() const { return !mFailed; }
    void fail() { mFailed = true; }
    size_t position() const { return mPosition; }
    size_t remaining() const { return mFailed ? 0 : mSize - mPosition; }
    // The length of the whole data.
    size_t size() const { return mSize; }

    uint8_t u8();
    uint16_t u16();
    int32_t i32();
    float f32();
    // A 32-bit length, then that many bytes; a negative length, one above
    // kMaxText or one past the end fails.
    std::string text();
    // Skips count elements of elementSize bytes and answers where they
    // start; fails (answering 0) for a negative count or one past the end.
    size_t skip(int64_t count, size_t elementSize);

private:
    bool take(size_t n);

    const uint8_t* mData;
    size_t mSize;
    size_t mPosition;
    bool mFailed = false;
};
