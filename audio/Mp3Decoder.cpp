/*
 * Turns a byte stream into PCM, one MPEG audio frame per call. mp3DecodeFrame first tries the
 * front of the buffer as the direct successor of the last header. If that fails, it clears the
 * decoder and has mp3FindFrame scan for a header backed by those after it. The frame then goes to
 * the decoder of its layer, which works on the same Mp3Decoder state. The caller must advance by
 * info->frameBytes between calls.
 */
#include "audio/Mp3Decoder.h"

#include <cstring>

#include "audio/Mp3Header.h"
#include "audio/Mp3Layer12.h"
#include "audio/Mp3Layer3.h"

namespace {

const int kFreeFormatSearch = 2304;
const int kLookAheadFrames = 10;

// Learns the size of a free-format frame from the distance to the next
// compatible header, confirmed by a third at the same distance.
int learnFreeFormatSize(const uint8_t* bytes, int count, int at)
{
    const uint8_t* first = bytes + at;
    int padding = Mp3Header(first).paddingBytes();
    for (int distance = 4; distance <= kFreeFormatSearch && at + distance + 4 <= count; ++distance) {
        const uint8_t* second = first + distance;
        if (!Mp3Header::isCompatible(first, second)) {
            continue;
        }
        // Kept without padding, since padding can change from frame to frame: 419 bytes after a
        // padded Layer III header gives 418.
        int size = distance - padding;
        if (size <= 4) {
            continue;
        }
        // The second frame's own padding decides where the third header lies.
        int third = at + distance + size + Mp3Header(second).paddingBytes();
        if (third + 4 <= count && Mp3Header::isCompatible(first, bytes + third)) {
            return size;
        }
    }
    return 0;
}

}  // namespace

int mp3FindFrame(Mp3Decoder* decoder, const uint8_t* bytes, int count, int* frameSize)
{
    *frameSize = 0;
    for (int at = 0; at + 4 <= count; ++at) {
        const uint8_t* candidate = bytes + at;
        if (!Mp3Header::isValid(candidate)) {
            continue;
        }
        Mp3Header header(candidate);
        // A free-format header states no bitrate, so its size has to be learned before frameBytes
        // can give one.
        if (header.isFreeFormat() && decoder->freeFormatSize == 0) {
            decoder->freeFormatSize = learnFreeFormatSize(bytes, count, at);
            if (decoder->freeFormatSize == 0) {
                continue;
            }
        }
        int size = header.frameBytes(decoder->freeFormatSize);
        bool accepted = false;
        if (size > 0 && size <= count - at) {
            // A frame that fills the buffer exactly has no successor to check and is accepted
            // alone.
            if (at == 0 && size == count) {
                accepted = true;
            } else {
                int examined = 0;
                bool compatible = true;
                int next = at + size;
                for (int n = 0; n < kLookAheadFrames && next + 4 <= count; ++n) {
                    if (!Mp3Header::isCompatible(candidate, bytes + next)) {
                        compatible = false;
                        break;
                    }
                    ++examined;
                    int nextSize = Mp3Header(bytes + next).frameBytes(decoder->freeFormatSize);
                    if (nextSize <= 0) {
                        break;
                    }
                    next += nextSize;
                }
                // At least one following header must have matched; a candidate with fewer than
                // four bytes after it proves nothing.
                accepted = compatible && examined > 0;
            }
        }
        if (accepted) {
            *frameSize = size;
            return at;
        }
        // A size learned from a rejected candidate must not carry over to the next one.
        decoder->freeFormatSize = 0;
    }
    return count;
}

int mp3DecodeFrame(Mp3Decoder* decoder, const uint8_t* bytes, int count, int16_t* pcm, Mp3FrameInfo* info)
{
    std::memset(info, 0, sizeof(*info));
    if (!bytes || count <= 0) {
        return 0;
    }
    int skipped = 0;
    int frameSize = 0;
    bool direct = false;
    // isCompatible validates only its second argument, so the 0xFF test is what rules out a
    // cleared lastHeader.
    if (decoder->lastHeader[0] == 0xFF && count >= 4 && Mp3Header::isCompatible(decoder->lastHeader, bytes)) {
        frameSize = Mp3Header(bytes).frameBytes(decoder->freeFormatSize);
        if (frameSize > 0 && frameSize <= count) {
            direct =
                frameSize == count || (frameSize + 4 <= count && Mp3Header::isCompatible(bytes, bytes + frameSize));
        }
    }
    if (!direct) {
        // Overlap, synthesis history, reservoir and learned size belong to the bytes before the
        // break, so all are dropped together.
        std::memset(decoder, 0, sizeof(*decoder));
        skipped = mp3FindFrame(decoder, bytes, count, &frameSize);
        // When the search fails, skipped equals count, so the whole buffer is reported as
        // consumed.
        if (frameSize == 0 || frameSize > count - skipped) {
            info->frameBytes = skipped;
            return 0;
        }
    }
    const uint8_t* frame = bytes + skipped;
    std::memcpy(decoder->lastHeader, frame, 4);
    Mp3Header header(frame);
    info->frameBytes = skipped + frameSize;
    info->channels = header.channels();
    info->sampleRate = header.sampleRate();
    info->layer = header.layer();
    info->bitrateKbps = header.bitrateKbps();

    int produced;
    if (header.layer() == 3) {
        produced = Mp3Layer3::decode(*decoder, header, frame, frameSize, pcm);
    } else {
        produced = Mp3Layer12::decode(*decoder, header, frame, frameSize, pcm);
    }
    // info->frameBytes already covers the rejected frame, so the caller can still step over it.
    if (produced < 0) {
        // The next call searches afresh.
        decoder->lastHeader[0] = 0;
        return 0;
    }
    return produced;
}
