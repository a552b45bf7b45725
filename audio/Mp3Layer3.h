#pragma once

#include <cstdint>

#include "audio/Mp3Decoder.h"
#include "audio/Mp3Header.h"

// Layer III frame decoding: side information, the bit reservoir, Huffman
// decoding, requantisation, stereo processing and the hybrid filter bank.
class Mp3Layer3 {
public:
    static const int REJECTED = -1;

    // frame holds frameSize bytes starting with the header. Returns the PCM
    // frames written to pcm (0 when the reservoir lacks data the frame
    // needs, or pcm is null and nothing was asked), or REJECTED.
    static int decode(Mp3Decoder& decoder, const Mp3Header& header, const uint8_t* frame, int frameSize, int16_t* pcm);

    // Magnitude^(4/3) as used by requantisation.
    static float power43(int magnitude);

    // Mid/side to left/right over count values (count a multiple of 4).
    static void midSideScalar(float* left, float* right, int count);
    static void midSideSse2(float* left, float* right, int count);
};
