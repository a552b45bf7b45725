/*
 * Splits the four header bytes into fields and derives bitrate, sample rate and frame length from
 * them. The constructor checks nothing, so isValid must have passed before bitrate or rate is
 * asked for: it excludes the codes that would index past the tables. isCompatible compares raw
 * bytes, so callers can test a possible successor without building a header object.
 */
#include "audio/Mp3Header.h"

namespace {

// In kbps, by MPEG-1 or lower rates, then layer minus one, then the header's index; index 0 is
// free format.
const int kBitrates[2][3][15] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    },
};

const int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

Mp3Header::Mp3Header(const uint8_t* bytes)
    : mVersion((bytes[1] >> 3) & 3),
      mLayer(4 - ((bytes[1] >> 1) & 3)),
      mProtectionOff((bytes[1] & 1) != 0),
      mBitrateIndex(bytes[2] >> 4),
      mSampleRateIndex((bytes[2] >> 2) & 3),
      mPadding((bytes[2] & 2) != 0),
      mMode(bytes[3] >> 6),
      mModeExtension((bytes[3] >> 4) & 3)
{
}

bool Mp3Header::isValid(const uint8_t* bytes)
{
    if (bytes[0] != 0xFF) {
        return false;
    }
    // 0xE2/0xE3 are the MPEG-2.5 extension, which only exists for Layer III.
    if (bytes[1] < 0xF0 && bytes[1] != 0xE2 && bytes[1] != 0xE3) {
        return false;
    }
    if (((bytes[1] >> 1) & 3) == 0) {
        return false;
    }
    return (bytes[2] >> 4) != 15 && ((bytes[2] >> 2) & 3) != 3;
}

bool Mp3Header::isCompatible(const uint8_t* first, const uint8_t* next)
{
    if (!isValid(next)) {
        return false;
    }
    // Version and layer bits, sample-rate index, free format or not.
    return (first[1] & 0x1E) == (next[1] & 0x1E) && (first[2] & 0x0C) == (next[2] & 0x0C) &&
           ((first[2] & 0xF0) == 0) == ((next[2] & 0xF0) == 0);
}

int Mp3Header::bitrateKbps() const
{
    return kBitrates[isMpeg1() ? 0 : 1][mLayer - 1][mBitrateIndex];
}

int Mp3Header::sampleRateIndex() const
{
    // Version 3 is MPEG-1, 2 is MPEG-2 and 0 is MPEG-2.5, so MPEG-2 with index 1 gives 4, which is
    // 24000 Hz.
    int group = mVersion == 3 ? 0 : (mVersion == 2 ? 1 : 2);
    return group * 3 + mSampleRateIndex;
}

int Mp3Header::sampleRate() const
{
    int shift = mVersion == 3 ? 0 : (mVersion == 2 ? 1 : 2);
    return kSampleRates[mSampleRateIndex] >> shift;
}

int Mp3Header::samplesPerFrame() const
{
    if (mLayer == 1) {
        return 384;
    }
    if (mLayer == 3 && !isMpeg1()) {
        return 576;
    }
    return 1152;
}

int Mp3Header::paddingBytes() const
{
    if (!mPadding) {
        return 0;
    }
    return mLayer == 1 ? 4 : 1;
}

int Mp3Header::frameBytes(int freeFormatSize) const
{
    if (isFreeFormat()) {
        return freeFormatSize > 0 ? freeFormatSize + paddingBytes() : 0;
    }
    // Multiplying first keeps the precision, and the largest product still fits an int. MPEG-1
    // Layer III at 128 kbps and 44100 Hz gives 417, or 418 when padded.
    int size = samplesPerFrame() * bitrateKbps() * 1000 / 8 / sampleRate();
    if (mLayer == 1) {
        size &= ~3;
    }
    return size + paddingBytes();
}
