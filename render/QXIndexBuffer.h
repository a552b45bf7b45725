#pragma once

#include <cstdint>

// A device buffer of unsigned 16-bit indices for triangle lists.
class QXIndexBuffer {
public:
    virtual void dispose() = 0;
    // Copies count indices to startIndex; a range past the end copies nothing.
    virtual void upload(const uint16_t* indices, int startIndex, int count) = 0;
    virtual ~QXIndexBuffer() = default;
};
