#pragma once

// A texture window and the offset and tile it was made from: the rectangle
// a particle's frame and UV animations make (left, right, top, bottom, then
// offset u and v, tile u and v) and the UV transform an entity draws with,
// which particle systems set from a particle's. One record for both, so an
// entity driven by a particle and the particle share one definition; the
// eight floats are also reachable as one array. New: the whole texture.
struct QXUVTransform {
    union {
        float values[8];
        struct {
            float uStart;
            float uEnd;
            float vStart;
            float vEnd;
            float uOffset;
            float vOffset;
            float uTile;
            float vTile;
        };
    };
    QXUVTransform() : values{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f} {}
};
