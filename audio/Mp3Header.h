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

    bool isMpeg1() const { return m_version == 3; }
    // MPEG-2 and MPEG-2.5 share the low-sampling-rate syntax.
    bool isLowSamplingRate() const { return m_version != 3; }
    int layer() const { return m_layer; }
    bool hasCrc() const { return !m_protectionOff; }
    bool isFreeFormat() const { return m_bitrateIndex == 0; }
    int bitrateKbps() const;
    int sampleRate() const;
    // 0..8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000.
    int sampleRateIndex() const;
    int samplesPerFrame() const;
    int paddingBytes() const;
    int mode() const { return m_mode; }
    int modeExtension() const { return m_modeExtension; }
    int channels() const { return m_mode == SINGLE_CHANNEL ? 1 : 2; }
    // Whole frame in bytes, header included; a free-format header uses the
    // learned size (0 while unknown, which gives 0).
    int frameBytes(int freeFormatSize) const;

private:
    int m_version;
    int m_layer;
    bool m_protectionOff;
    int m_bitrateIndex;
    int m_sampleRateIndex;
    bool m_padding;
    int m_mode;
    int m_modeExtension;
};
