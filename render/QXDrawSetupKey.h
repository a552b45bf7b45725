#pragma once

#include <cstdint>

class QXProgram;

// One draw set-up as setupDraw made it: its arguments packed into two words
// (compared in registers on every draw), the program cache's generation at
// the time, and the program it bound.
struct QXDrawSetupKey {
    QXDrawSetupKey() = default;
    QXDrawSetupKey(int programId, int blendKind, int cull, unsigned flags, unsigned programGeneration)
        : ids(static_cast<uint64_t>(static_cast<uint32_t>(programId)) << 32 | static_cast<uint32_t>(blendKind)),
          modes(static_cast<uint64_t>(static_cast<uint32_t>(cull)) << 32 | flags),
          generation(programGeneration)
    {
    }

    // The program is the result, not part of what is asked.
    bool sameSetUp(const QXDrawSetupKey& other) const
    {
        return ids == other.ids && modes == other.modes && generation == other.generation;
    }

    uint64_t ids = ~uint64_t(0);
    uint64_t modes = 0;
    unsigned generation = 0;
    QXProgram* program = nullptr;
};
