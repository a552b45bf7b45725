/*
 * Appends integers, lowest byte first as ByteReader expects, to a vector that must outlive the
 * writer.
 */
#pragma once

#include <cstdint>
#include <vector>

// Little-endian writes appended to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : mOut(out) {}

    void u8(uint8_t value) { mOut.push_back(value); }
    // The unsigned cast keeps the bits: -2 becomes 0xFFFE, written FE, FF.
    void i16(int16_t value) { put(static_cast<uint16_t>(value), 2); }
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }

private:
    void put(uint32_t value, int n)
    {
        for (int i = 0; i < n; ++i)
            mOut.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::vector<uint8_t>& mOut;
};
