#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ModelFileReader;

// Where the parts of one bone record of a skeleton file lie in the file's
// bytes, read without copying the per-frame arrays.
struct BoneRecordLayout {
    static constexpr size_t kAbsent = SIZE_MAX;

    std::string name;
    std::string parentName;
    int32_t frameCount = 0;
    int32_t pointCount = 0;
    size_t vertexFrames = kAbsent;
    size_t frameInts = kAbsent;
    size_t frameVectors = kAbsent;
    bool hasTransforms = false;
    uint8_t transformKind = 0;
    size_t positions = kAbsent;
    size_t rotations = kAbsent;
    size_t matrices = kAbsent;

    // Reads the record at the reader's position; false when a count is
    // negative or the record runs past the end of the data.
    bool read(ModelFileReader& reader);
};
