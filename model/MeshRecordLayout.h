#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ModelFileReader;

// Where the parts of one chunk record of a mesh file lie in the file's bytes.
// Reading a layout copies nothing but the two texts; the mesh checks every
// record this way before it builds any, and builds each from its layout.
struct MeshRecordLayout {
    static constexpr size_t kAbsent = SIZE_MAX;

    std::string name;
    std::string texture;
    int32_t kindWord = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    // Byte offsets of the arrays, kAbsent for an array the record leaves out.
    size_t positions = kAbsent;
    size_t normals = kAbsent;
    size_t colours = kAbsent;
    size_t uv = kAbsent;
    size_t uv2 = kAbsent;
    size_t boneIndices = kAbsent;
    size_t boneWeights = kAbsent;
    size_t indices = kAbsent;
    int32_t paletteFlag = 0;
    int32_t paletteCount = 0;
    size_t palette = kAbsent;

    // Reads the record at the reader's position (the uv2 flag only from
    // version 262 on); false when a count is negative or the record runs
    // past the end of the data.
    bool read(ModelFileReader& reader, uint32_t version);

    // What the engine relies on when it builds and draws the record, checked
    // against the record's data (the same bytes read gave the offsets of):
    // every index names a vertex; every bone slot is empty (255) or names a
    // palette entry; ribbons, boxes and attach points have the eight points
    // they are made from. Empty when the record is sound, else the fault.
    std::string check(const uint8_t* data) const;
};
