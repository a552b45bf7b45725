#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Byte writers the sweep's generated files share.
namespace worstcase {

// piece, n times.
std::string repeat(const std::string& piece, std::size_t n);
void put32be(std::string& s, uint32_t v);
void put32le(std::string& s, uint32_t v);
// A PNG chunk: its length, type, data and CRC.
void pngChunk(std::string& s, const char* type, const std::string& data);
// head, then fillBytes of fill, then tail, as one zlib stream at the given
// level, deflated a block at a time (no copy of the whole text is made).
std::string deflatedRun(const std::string& head, char fill, std::size_t fillBytes, const std::string& tail, int level);
// rawBytes of zeros as one zlib stream at the given level.
std::string deflatedZeros(std::size_t rawBytes, int level);

}  // namespace worstcase
