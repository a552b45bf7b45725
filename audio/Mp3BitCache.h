#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/Mp3BitReader.h"

// A reader's bits from a position on, kept in a register between reads so
// that a run of short fields costs a shift each: the reader's window gives
// at least 57 bits and is asked again only when fewer remain than the next
// read may take. Past the reader's end the bits are zero, as the reader's
// own. The reader's position moves only on sync().
class Mp3BitCache {
public:
    explicit Mp3BitCache(Mp3BitReader& reader) : mReader(reader), mPosition(reader.position()), mBits(reader.window())
    {
    }

    // count in 0..57: at least that many bits are ready after the call.
    void ensure(int count)
    {
        if (mAvailable < count) {
            mReader.setPosition(mPosition);
            mBits = mReader.window();
            mAvailable = kWindowBits;
        }
    }

    // The ready bits, first bit highest.
    uint64_t bits() const { return mBits; }

    // count no more than the bits ready.
    void skip(int count)
    {
        mBits <<= count;
        mAvailable -= count;
        mPosition += size_t(count);
    }

    // n in 1..32, no more than the bits ready.
    uint32_t read(int n)
    {
        uint32_t value = uint32_t(mBits >> (64 - n));
        skip(n);
        return value;
    }

    size_t position() const { return mPosition; }

    // Moves the reader to the cache's position.
    void sync() { mReader.setPosition(mPosition); }

private:
    static const int kWindowBits = 57;

    Mp3BitReader& mReader;
    size_t mPosition;
    uint64_t mBits;
    int mAvailable = kWindowBits;
};
