/*
 * Turns an MP3 held in memory into int16 PCM, one MPEG frame at a time. decodeNextFrame moves
 * readPosition over the block and fills the stream's pcm buffer, and mp3ReadFramesS16 hands that
 * buffer out, tracking it with framesConsumed and framesRemaining. There is no index of positions:
 * seeking skips by decoding, after a rewind when the target lies behind. Counting runs over the
 * same decoder state, so it disturbs the position and has to seek back afterwards. mp3OpenMemory
 * must succeed first, since it fixes the channel count that copied PCM is laid out in.
 */
#include "audio/Mp3Stream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

void* defaultAllocate(size_t bytes, void*)
{
    return std::malloc(bytes);
}

void* defaultReallocate(void* block, size_t bytes, void*)
{
    return std::realloc(block, bytes);
}

void defaultRelease(void* block, void*)
{
    std::free(block);
}

// Gives a short count near the end of the block and 0 at it. The subtraction relies on
// readPosition never exceeding dataSize, which memorySeek keeps by refusing targets past the end.
size_t memoryRead(void* user, void* buffer, size_t bytes)
{
    Mp3Stream* stream = static_cast<Mp3Stream*>(user);
    size_t available = stream->dataSize - stream->readPosition;
    size_t n = std::min(bytes, available);
    if (n > 0) {
        std::memcpy(buffer, stream->data + stream->readPosition, n);
    }
    stream->readPosition += n;
    return n;
}

bool memorySeek(void* user, int64_t offset, Mp3SeekOrigin origin)
{
    Mp3Stream* stream = static_cast<Mp3Stream*>(user);
    int64_t base = origin == MP3_SEEK_CURRENT ? int64_t(stream->readPosition) : 0;
    int64_t target = base + offset;
    // A target equal to dataSize is accepted and means the end of the data. A refused seek leaves
    // the position as it was.
    if (target < 0 || uint64_t(target) > stream->dataSize) {
        return false;
    }
    stream->readPosition = size_t(target);
    return true;
}

// Decodes the next frame straight from the block into the stream's PCM
// buffer; false once the block holds no further frame.
bool decodeNextFrame(Mp3Stream* stream, bool wantPcm)
{
    for (;;) {
        if (stream->readPosition >= stream->dataSize) {
            stream->atEnd = true;
            return false;
        }
        size_t rest = stream->dataSize - stream->readPosition;
        // The decoder takes an int length, so a larger remainder is offered as a window of INT_MAX
        // bytes that slides along with readPosition.
        int count = rest > size_t(INT_MAX) ? INT_MAX : int(rest);
        Mp3FrameInfo info;
        int frames = mp3DecodeFrame(&stream->decoder, stream->data + stream->readPosition, count,
                                    wantPcm ? stream->pcm : nullptr, &info);
        // Advances even when no PCM came out, so bytes the decoder passed over are not offered to
        // it again and the loop can try what follows.
        stream->readPosition += size_t(info.frameBytes);
        if (frames > 0) {
            stream->frameChannels = info.channels;
            stream->frameSampleRate = info.sampleRate;
            stream->framesConsumed = 0;
            stream->framesRemaining = frames;
            return true;
        }
        // No PCM and no bytes used means no progress; another round would see the same input and
        // loop forever.
        if (info.frameBytes == 0) {
            stream->atEnd = true;
            return false;
        }
    }
}

// Copies PCM frames in the stream's channel layout; a frame whose channel
// count differs from the stream's is duplicated or mixed down.
void copyFrames(const Mp3Stream* stream, int16_t* out, int frames)
{
    // framesConsumed counts PCM frames, not samples: after 100 frames of a stereo MPEG frame,
    // copying starts at sample 200.
    const int16_t* in = stream->pcm + stream->framesConsumed * stream->frameChannels;
    if (stream->frameChannels == stream->channels) {
        std::memcpy(out, in, size_t(frames) * size_t(stream->channels) * sizeof(int16_t));
        return;
    }
    for (int i = 0; i < frames; ++i) {
        if (stream->channels == 2) {
            out[2 * i] = out[2 * i + 1] = in[i];
        } else {
            // Summing as int keeps two loud samples from overflowing 16 bits: 30000 and 32000 give
            // 62000, halved to 31000.
            out[i] = int16_t((int(in[2 * i]) + int(in[2 * i + 1])) / 2);
        }
    }
}

}  // namespace

bool mp3OpenMemory(Mp3Stream* stream, const void* data, size_t size)
{
    if (!stream || !data || size == 0) {
        return false;
    }
    stream->allocation = {nullptr, defaultAllocate, defaultReallocate, defaultRelease};
    stream->read = memoryRead;
    stream->seek = memorySeek;
    // The callbacks find the stream through this pointer, so an open stream must stay at its
    // address; the seek of a copied struct would move the original.
    stream->user = stream;
    stream->data = static_cast<const uint8_t*>(data);
    stream->dataSize = size;
    stream->readPosition = 0;
    // The first frame is decoded to learn the format. Its PCM stays buffered, so the first read
    // returns it without decoding it again.
    if (!decodeNextFrame(stream, true)) {
        return false;
    }
    stream->channels = stream->frameChannels;
    stream->sampleRate = stream->frameSampleRate;
    return true;
}

uint64_t mp3ReadFramesS16(Mp3Stream* stream, int16_t* out, uint64_t frameCount)
{
    if (!stream || !stream->data) {
        return 0;
    }
    uint64_t done = 0;
    while (done < frameCount) {
        if (stream->framesRemaining == 0) {
            // Skipping still decodes, so the filter bank state is right
            // when reading resumes.
            if (!decodeNextFrame(stream, true)) {
                break;
            }
            continue;
        }
        int n = int(std::min<uint64_t>(frameCount - done, uint64_t(stream->framesRemaining)));
        if (out) {
            copyFrames(stream, out, n);
            out += size_t(n) * size_t(stream->channels);
        }
        // Counters move on skipped frames as well, which is what lets a seek use a read with a
        // null out.
        stream->framesConsumed += n;
        stream->framesRemaining -= n;
        stream->currentFrame += uint64_t(n);
        done += uint64_t(n);
    }
    return done;
}

bool mp3Rewind(Mp3Stream* stream)
{
    if (!stream || !stream->seek || !stream->seek(stream->user, 0, MP3_SEEK_START)) {
        return false;
    }
    // Buffered PCM belongs to the old position and is dropped; the next read decodes again from
    // the first byte.
    stream->atEnd = false;
    stream->framesConsumed = 0;
    stream->framesRemaining = 0;
    stream->currentFrame = 0;
    stream->decoder.lastHeader[0] = 0;
    return true;
}

bool mp3SeekToFrame(Mp3Stream* stream, uint64_t frameIndex)
{
    if (!stream) {
        return false;
    }
    if (frameIndex == 0) {
        return mp3Rewind(stream);
    }
    if (frameIndex == stream->currentFrame) {
        return true;
    }
    // From frame 5000, a seek to 7000 skips 2000 frames, while a seek to 3000 rewinds, which
    // zeroes currentFrame, and then skips 3000.
    if (frameIndex < stream->currentFrame && !mp3Rewind(stream)) {
        return false;
    }
    uint64_t distance = frameIndex - stream->currentFrame;
    // Fails when the data ends before the target, leaving the stream at its end.
    return mp3ReadFramesS16(stream, nullptr, distance) == distance;
}

bool mp3GetFrameCount(Mp3Stream* stream, uint64_t* count)
{
    static const std::atomic<bool> never{false};
    return mp3GetFrameCount(stream, count, never);
}

bool mp3GetFrameCount(Mp3Stream* stream, uint64_t* count, const std::atomic<bool>& stop)
{
    if (!stream || !count || !stream->data) {
        return false;
    }
    // Kept because the rewind below zeroes currentFrame.
    uint64_t remembered = stream->currentFrame;
    if (!mp3Rewind(stream)) {
        return false;
    }
    // The count reads the whole file: seconds for the largest a download
    // may be, so a decode given up meanwhile must not wait for its end.
    constexpr unsigned kFramesBetweenLooks = 1024;
    uint64_t total = 0;
    unsigned sinceLook = 0;
    while (decodeNextFrame(stream, false)) {
        total += uint64_t(stream->framesRemaining);
        // This frame was decoded without PCM, so it must not stay marked as readable in the
        // buffer.
        stream->framesRemaining = 0;
        if (++sinceLook == kFramesBetweenLooks) {
            sinceLook = 0;
            // Relaxed order is enough because no other data is handed over with the flag. Leaving
            // here does not write the count.
            if (stop.load(std::memory_order_relaxed)) {
                return false;
            }
        }
    }
    *count = total;
    if (!mp3Rewind(stream)) {
        return false;
    }
    return mp3SeekToFrame(stream, remembered);
}

void mp3Close(Mp3Stream* stream)
{
    // A memory stream decodes in place and owns no allocation.
    if (stream) {
        // With data null, later reads return 0 and counting fails. The caller keeps ownership of
        // the block.
        stream->data = nullptr;
        stream->dataSize = 0;
        stream->readPosition = 0;
    }
}
