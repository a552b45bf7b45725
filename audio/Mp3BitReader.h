#pragma once

#include <cstddef>
#include <cstdint>

// MSB-first bit reader over a fixed byte range. Reading past the end yields
// zero bits and marks the reader as overrun, so hostile lengths can never
// move a read outside the range.
class Mp3BitReader {
public:
    Mp3BitReader() = default;
    Mp3BitReader(const uint8_t* data, size_t bytes) : m_data(data), m_bits(bytes * 8) {}

    // n in 0..24.
    uint32_t peek(int n) const
    {
        if (n == 0) {
            return 0;
        }
        size_t byte = m_pos >> 3;
        uint32_t window = 0;
        size_t size = m_bits >> 3;
        if (byte + 4 <= size) {
            window = (uint32_t(m_data[byte]) << 24) | (uint32_t(m_data[byte + 1]) << 16) |
                     (uint32_t(m_data[byte + 2]) << 8) | uint32_t(m_data[byte + 3]);
        } else {
            for (size_t i = 0; i < 4; ++i) {
                window <<= 8;
                if (byte + i < size) {
                    window |= m_data[byte + i];
                }
            }
        }
        window <<= (m_pos & 7);
        return window >> (32 - n);
    }

    void skip(int n) { m_pos += size_t(n); }

    // n in 0..24.
    uint32_t read(int n)
    {
        uint32_t value = peek(n);
        m_pos += size_t(n);
        return value;
    }

    bool readBit() { return read(1) != 0; }

    size_t position() const { return m_pos; }
    void setPosition(size_t bits) { m_pos = bits; }
    size_t sizeInBits() const { return m_bits; }
    bool overrun() const { return m_pos > m_bits; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_bits = 0;
    size_t m_pos = 0;
};
