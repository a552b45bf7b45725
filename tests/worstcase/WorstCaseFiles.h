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
// A PNG of width x height black RGBA pixels whose image data inflates to
// rawBytes of zeros (all of the rows when that is (4 x width + 1) x height),
// deflated at the given level a block at a time: the raw rows of a large
// picture need not be held.
std::string blackPng(uint32_t width, uint32_t height, std::size_t rawBytes, int level);
// rawBytes of zeros as one zlib stream at the given level.
std::string deflatedZeros(std::size_t rawBytes, int level);
// n MPEG-2 layer III frames of silence at 24 kHz, stereo, 8 kbit/s: 24
// bytes a frame (the header, side information of zeros, padding) for 576
// sample frames, the most PCM per byte of file a stream can give (96 bytes
// of 16-bit stereo for each).
std::string silentMp3(std::size_t frames);

}  // namespace worstcase
