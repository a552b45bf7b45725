#pragma once

#include <cstdint>

// The four bytes that open every MPEG audio frame, and what follows from
// them.
class Mp3Header {
public:
    enum Mode { STEREO = 0, JOINT_STEREO = 1, DUAL_CHANNEL = 2, SINGLE_CHANNEL = 3 };

    explicit Mp3Header(const uint8_t* bytes);

    static bool isValid(const uint8_t* bytes);
    // `next` is a valid header of the same version, layer and sample rate,
    // and free format exactly when `first` is.
    static bool isCompatible(const uint8_t* first, const uint8_t* next);

    bool isMpeg1() const { return mVersion == 3; }
    // MPEG-2 and MPEG-2.5 share the low-sampling-rate syntax.
    bool isLowSamplingRate() const { return mVersion != 3; }
    int layer() const { return mLayer; }
    bool hasCrc() const { return !mProtectionOff; }
    bool isFreeFormat() const { return mBitrateIndex == 0; }
    int bitrateKbps() const;
    int sampleRate() const;
    // 0..8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000.
    int sampleRateIndex() const;
    int samplesPerFrame() const;
    int paddingBytes() const;
    int mode() const { return mMode; }
    int modeExtension() const { return mModeExtension; }
    int channels() const { return mMode == SINGLE_CHANNEL ? 1 : 2; }
    // Whole frame in bytes, header included; a free-format header uses the
    // learned size (0 while unknown, which gives 0).
    int frameBytes(int freeFormatSize) const;

private:
    int mVersion;
    int mLayer;
    bool mProtectionOff;
    int mBitrateIndex;
    int mSampleRateIndex;
    bool mPadding;
    int mMode;
    int mModeExtension;
};
