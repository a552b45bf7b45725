#pragma once

class QXChunk;

// An attach point of a mesh ("atta." record): the centre of the record's
// points 0 and 6, carried by a bone. The mesh owns the record and its chunk.
struct QXMeshAttachPoint {
    QXChunk* chunk = nullptr;
    int bone = -1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
