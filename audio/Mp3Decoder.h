#pragma once

#include <cstdint>

// Decoding state of one MPEG audio stream. All-zero is the initial state;
// every resynchronisation clears it as a whole.
struct Mp3Decoder {
    // IMDCT overlap per channel: 32 subbands x 18 samples.
    float overlap[2][576];
    // Polyphase synthesis history per channel: a ring of matrixed vectors.
    float synthesis[2][1024];
    int synthesisPosition[2];
    int reservoirSize;
    int freeFormatSize;
    // First byte 0xFF while the stream is in sync, 0 after an error.
    uint8_t lastHeader[4];
    uint8_t reservoir[511];
};

struct Mp3FrameInfo {
    // Bytes consumed: skipped bytes plus the frame, or the skipped bytes
    // alone when no frame was decoded.
    int frameBytes;
    int channels;
    int sampleRate;
    int layer;
    // 0 for free format.
    int bitrateKbps;
};

// Decodes the first frame found in bytes into pcm (interleaved int16,
// up to 1152 x 2 samples; may be null to only walk the stream). Returns the
// PCM frames decoded, 0 when the frame yielded none or none was found.
int mp3DecodeFrame(Mp3Decoder* decoder, const uint8_t* bytes, int count, int16_t* pcm, Mp3FrameInfo* info);

// Scans bytes for an acceptable frame. Returns the bytes skipped before it
// and its size in frameSize; returns count with frameSize 0 when there is
// none.
int mp3FindFrame(Mp3Decoder* decoder, const uint8_t* bytes, int count, int* frameSize);
