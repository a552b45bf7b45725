#pragma once

#include <cstddef>
#include <cstdint>

// What an MP3 file says about its own edges. Encoders put an Xing or Info
// frame first, which decodes to silence, and LAME's tag in it gives the
// samples the encoder added before and after the signal. Without trimming
// them a looping sound plays a gap at its seam.
struct Mp3GaplessInfo {
    // The synthesis filter bank of a Layer III decoder delays its output by
    // this many samples, on top of the encoder's own delay.
    static constexpr int kDecoderDelay = 529;

    // The first frame is an Xing or Info frame.
    bool infoFrame = false;
    int samplesPerFrame = 0;
    // Audio frames the tag counts (the Info frame not included); 0 unknown.
    uint32_t frames = 0;
    bool lameTag = false;
    int encoderDelay = 0;
    int encoderPadding = 0;

    // Reads the tag of the file's first frame (after an ID3v2 tag). False,
    // with info left as it was made, when there is none. Never reads
    // outside the bytes.
    static bool read(const uint8_t* bytes, size_t size, Mp3GaplessInfo& info);

    // The part [skip, skip + count) of `decoded` PCM frames that is the
    // encoded signal; all of them when the tag does not fit the stream.
    void trim(uint64_t decoded, uint64_t& skip, uint64_t& count) const;
};
