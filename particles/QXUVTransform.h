#pragma once

// A particle's texture window (left, right, top, bottom) with the offset and
// tile it was made from; new: the whole texture.
struct QXUVTransform {
    float uStart = 0.0f;
    float uEnd = 1.0f;
    float vStart = 0.0f;
    float vEnd = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uTile = 1.0f;
    float vTile = 1.0f;
};
