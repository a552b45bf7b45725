#pragma once

#include "core/QXBoundBox.h"

class QXChunk;

// A hit box of a mesh ("bbox." record): its eight corners, first to eighth,
// are the record's points 0, 1, 3, 2, 4, 7, 5, 6, which puts x in the lowest
// bit of the corner number, y in the next and z in the highest, as bound
// boxes are ordered. The mesh owns the record and its chunk.
struct QXMeshBox {
    QXChunk* chunk = nullptr;
    // The record's first palette entry, -1 without one.
    int bone = -1;
    QXBoundBox box;
};
