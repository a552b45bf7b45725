#pragma once

#include <cstdint>
#include <vector>

// The memory of one null-device surface: 32-bit pixels 0xAARRGGBB, rows top
// to bottom. Shared between its texture and the device while it is the
// target, so a texture deleted while targeted leaves the device writing into
// memory that is still its own.
struct NullSurface {
    NullSurface(int surfaceWidth, int surfaceHeight)
        : width(surfaceWidth),
          height(surfaceHeight),
          pixels(static_cast<size_t>(surfaceWidth) * static_cast<size_t>(surfaceHeight), 0u)
    {
    }

    int width;
    int height;
    std::vector<uint32_t> pixels;
};
