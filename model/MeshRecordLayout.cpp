/*
 * Finds the arrays of one chunk record by offset, then tests their contents against the record's
 * counts. The read step takes the fields in file order and moves the reader past each, so a field
 * added or swapped shifts what lies behind it. The check step indexes the bytes with no bounds
 * test of its own, so it may run only after a read that answered true, and on the same data.
 */
#include "model/MeshRecordLayout.h"

#include "model/ModelFileReader.h"
#include "model/QXChunk.h"

namespace {

size_t flaggedArray(ModelFileReader& reader, int64_t count, size_t elementSize)
{
    // A failed reader yields 0 here, so an array after the failure counts as left out.
    if (reader.u8() == 0)
        return MeshRecordLayout::kAbsent;
    const size_t at = reader.skip(count, elementSize);
    return reader.ok() ? at : MeshRecordLayout::kAbsent;
}

}  // namespace

bool MeshRecordLayout::read(ModelFileReader& reader, uint32_t version)
{
    name = reader.text();
    texture = reader.text();
    kindWord = reader.i32();
    vertexCount = reader.i32();
    indexCount = reader.i32();
    // Failing the reader as well keeps the caller from reading on behind a record whose length is
    // unknown.
    if (!reader.ok() || vertexCount < 0 || indexCount < 0) {
        reader.fail();
        return false;
    }
    positions = flaggedArray(reader, vertexCount, 12);
    normals = flaggedArray(reader, vertexCount, 12);
    colours = flaggedArray(reader, vertexCount, 4);
    uv = flaggedArray(reader, vertexCount, 8);
    // An older record has no flag byte here; reading one would shift the fields behind it by a
    // byte.
    uv2 = version >= 262 ? flaggedArray(reader, vertexCount, 8) : kAbsent;
    boneIndices = flaggedArray(reader, vertexCount, 4);
    boneWeights = flaggedArray(reader, vertexCount, 4);
    indices = flaggedArray(reader, indexCount, 2);
    paletteFlag = reader.i32();
    paletteCount = 0;
    palette = kAbsent;
    if (paletteFlag > 0) {
        paletteCount = reader.i32();
        if (paletteCount < 0)
            reader.fail();
        palette = reader.skip(paletteCount, 4);
    }
    return reader.ok();
}

std::string MeshRecordLayout::check(const uint8_t* data) const
{
    const int kind = QXChunk::kindOfName(name);
    const bool needsEightPoints =
        kind == QXChunk::KIND_RIBBON || kind == QXChunk::KIND_BOX || kind == QXChunk::KIND_ATTACH;
    if (needsEightPoints && (positions == kAbsent || vertexCount < 8))
        return "needs 8 points, has " + std::to_string(positions == kAbsent ? 0 : vertexCount);
    if (indices != kAbsent) {
        for (int32_t i = 0; i < indexCount; ++i) {
            // Low byte first: the bytes 2C 01 make 300, which needs at least 301 vertices.
            const size_t at = indices + 2 * static_cast<size_t>(i);
            const int index = data[at] | data[at + 1] << 8;
            if (index >= vertexCount)
                return "index " + std::to_string(index) + " is not below its " + std::to_string(vertexCount) +
                       " vertices";
        }
    }
    if (boneIndices != kAbsent) {
        // Without a palette the size is 0, so only empty slots pass.
        const int paletteSize = paletteFlag > 0 ? paletteCount : 0;
        for (int32_t v = 0; v < vertexCount; ++v) {
            const size_t at = boneIndices + 4 * static_cast<size_t>(v);
            for (int slot = 0; slot < 4; ++slot) {
                const int entry = data[at + static_cast<size_t>(slot)];
                if (entry != QXChunk::kEmptyBoneSlot && entry >= paletteSize)
                    return "bone slot " + std::to_string(entry) + " is not below its " + std::to_string(paletteSize) +
                           " palette entries";
            }
        }
    }
    return std::string();
}
