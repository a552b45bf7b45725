#pragma once

#include <cstdint>

#include "audio/Mp3Decoder.h"
#include "audio/Mp3Header.h"

// Layers I and II: bit allocation, scale factors, sample requantisation and
// synthesis, twelve rows of subband samples at a time.
class Mp3Layer12 {
public:
    static const int REJECTED = -1;

    // frame holds frameSize bytes starting with the header. Returns the PCM
    // frames of the frame (written to pcm unless it is null), or REJECTED
    // when the frame's fields run past its end.
    static int decode(Mp3Decoder& decoder, const Mp3Header& header, const uint8_t* frame, int frameSize, int16_t* pcm);
};
