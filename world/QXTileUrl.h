#pragma once

#include <cstdint>
#include <string>

// Names of tile pictures and what a cell's animation byte says.
struct QXTileUrl {
    // prefix + folder + "/": the frame prefix of a cell's pictures.
    static std::string folder(const std::string& prefix, int file);
    // The number of the first picture: id - 1 when zero-filled, else id.
    static int firstNumber(int id, bool fillZero) { return fillZero ? id - 1 : id; }
    // The URL of picture k of a cell.
    static std::string url(const std::string& prefix, int file, int id, int k, bool fillZero);
    // Bits 0-4 of the animation byte.
    static int frameCount(uint8_t anim) { return anim & 0x1F; }
    // 2, 4, 6 or 8 frames per second from bits 5-7.
    static int frameRate(uint8_t anim) { return ((anim >> 5) % 4) * 2 + 2; }
    // BLEND_ADD (1) for speeds above 3, else BLEND_NORMAL (0).
    static int blendType(uint8_t anim) { return (anim >> 5) > 3 ? 1 : 0; }
};
