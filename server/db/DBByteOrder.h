#pragma once

#include <cstdint>
#include <string>

// Little-endian integers in the journal's frames and records.
namespace DBByteOrder {

inline void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint64_t get(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace DBByteOrder
