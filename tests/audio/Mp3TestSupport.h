#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

// Shared helpers of the MP3 decoder tests: generated signals and encoded
// fixtures, the reference decoder, and a bit writer for crafted frames.

struct Mp3Pcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    uint64_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

enum class Mp3Signal { TONE_AND_SWEEP, NOISE };

// A 16-bit WAV file of `seconds` of the signal: a 1 kHz tone on the left
// (or mixed in, for mono) and a 50 Hz to 0.45 x rate sweep on the right.
std::vector<uint8_t> makeWav(Mp3Signal signal, int sampleRate, int channels, double seconds);

// Runs an encoder on a generated WAV once and caches the output file in the
// build folder; returns its bytes (empty when the encoder failed).
// `tool` is "lame" or "twolame"; `arguments` go before the file names.
std::vector<uint8_t> encodedFixture(const std::string& name, const std::string& tool, const std::string& arguments,
                                    Mp3Signal signal, int sampleRate, int channels, double seconds = 1.5);

// libmpg123 decoding the same bytes: no gapless trimming, Info frames
// decoded as data, 16-bit output in the stream's own rate and channels.
Mp3Pcm referenceDecode(const std::vector<uint8_t>& bytes);

// This engine's decoder through the stream interface.
Mp3Pcm engineDecode(const std::vector<uint8_t>& bytes, bool* opened = nullptr);

struct Mp3Difference {
    double snrDb = 0.0;
    int maxAbs = 0;
};
Mp3Difference comparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// MSB-first bit writer for crafted frames.
class Mp3BitWriter {
public:
    void put(uint32_t value, int bits);
    void padToByte();
    void padTo(size_t bytes);
    size_t bitCount() const { return mBits; }
    std::vector<uint8_t>& bytes() { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    size_t mBits = 0;
};
