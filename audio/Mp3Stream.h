#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/Mp3Decoder.h"

// Allocation hooks of a stream; the defaults are the C run time's.
struct Mp3Allocator {
    void* user;
    void* (*allocate)(size_t bytes, void* user);
    void* (*reallocate)(void* block, size_t bytes, void* user);
    void (*release)(void* block, void* user);
};

enum Mp3SeekOrigin { MP3_SEEK_START = 0, MP3_SEEK_CURRENT = 1 };

// One open MPEG audio stream over a memory block, handing out interleaved
// int16 PCM frames (one sample per channel).
struct Mp3Stream {
    Mp3Decoder decoder;
    int channels;
    int sampleRate;
    size_t (*read)(void* user, void* buffer, size_t bytes);
    bool (*seek)(void* user, int64_t offset, Mp3SeekOrigin origin);
    void* user;
    Mp3Allocator allocation;
    int frameChannels;
    int frameSampleRate;
    int framesConsumed;
    int framesRemaining;
    int16_t pcm[1152 * 2];
    uint64_t currentFrame;
    bool atEnd;
    const uint8_t* data;
    size_t dataSize;
    size_t readPosition;
};

// stream must be zero-filled; data must outlive the stream.
bool mp3OpenMemory(Mp3Stream* stream, const void* data, size_t size);
bool mp3GetFrameCount(Mp3Stream* stream, uint64_t* count);
// The same, given up (false, the stream's position left anywhere) once stop
// is set; it is looked at every thousand or so MPEG frames.
bool mp3GetFrameCount(Mp3Stream* stream, uint64_t* count, const std::atomic<bool>& stop);
// out may be null to skip frames.
uint64_t mp3ReadFramesS16(Mp3Stream* stream, int16_t* out, uint64_t frameCount);
bool mp3SeekToFrame(Mp3Stream* stream, uint64_t frameIndex);
bool mp3Rewind(Mp3Stream* stream);
void mp3Close(Mp3Stream* stream);
