#pragma once

#include <cstdint>

// One cell of a server map: walk flags and the two decoration layers.
struct MapCell {
    enum Flag : uint8_t {
        BLOCKED = 0x01,
        // Jump area; the safe-area test reads it too: the map bits know no
        // other safe marking, and the map files in use carry it there.
        JUMP_AREA = 0x04,
        BUFF_AREA = 0x08,
        // Which values a map file carries for the cell.
        HAS_PICTURE = 0x10,
        HAS_PICTURE_LAYER = 0x20,
        HAS_OCCLUSION = 0x40,
        HAS_OCCLUSION_LAYER = 0x80,
    };

    uint8_t flags = 0;
    int16_t pictureA = 0;
    int16_t pictureB = 0;
    uint8_t pictureC = 0;
    int16_t occlusionA = 0;
    int16_t occlusionB = 0;
    uint8_t occlusionC = 0;
};
