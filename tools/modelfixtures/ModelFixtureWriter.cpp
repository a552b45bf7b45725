/*
 * Serialises mesh and skeleton descriptions into little-endian byte strings. Both writers fill an
 * Output in a fixed field order, with length-prefixed texts; apart from a chunk's palette, arrays
 * carry no length of their own. Counts and flags come from the description and are not checked
 * against the arrays, so the caller must keep the two in step for a well-formed file.
 */
#include "ModelFixtureWriter.h"

#include <cstring>

namespace modelfix {

namespace {

class Output {
public:
    void u8(uint8_t v) { mBytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v & 0xff));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            u8(static_cast<uint8_t>((v >> shift) & 0xff));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        u32(bits);
    }
    void text(const std::string& s)
    {
        i32(static_cast<int32_t>(s.size()));
        mBytes += s;
    }
    void floats(const std::vector<float>& values)
    {
        for (float v : values)
            f32(v);
    }
    void words(const std::vector<uint32_t>& values)
    {
        for (uint32_t v : values)
            u32(v);
    }
    // An empty array becomes a single 0 byte; otherwise a 1 precedes the values. The element count
    // is not written, so it has to follow from counts written earlier.
    void flagged(const std::vector<float>& values)
    {
        u8(values.empty() ? 0 : 1);
        floats(values);
    }
    void flagged(const std::vector<uint32_t>& values)
    {
        u8(values.empty() ? 0 : 1);
        words(values);
    }

    const std::string& bytes() const { return mBytes; }

private:
    std::string mBytes;
};

}  // namespace

// b0 lands in the lowest byte: 1, 2, 3, 4 gives 0x04030201, which Output::u32 writes out as 01 02
// 03 04.
uint32_t packBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
           static_cast<uint32_t>(b3) << 24;
}

std::string writeMesh(const Mesh& mesh)
{
    Output out;
    out.text(mesh.magic);
    out.u16(mesh.version);
    for (float v : mesh.box)
        out.f32(v);
    out.u8(mesh.flag);
    // An override of zero or more replaces the count, yet the loop still writes the real chunks; a
    // negative one means the true count.
    out.i32(mesh.chunkCountOverride >= 0 ? mesh.chunkCountOverride : static_cast<int32_t>(mesh.chunks.size()));
    for (const MeshChunk& chunk : mesh.chunks) {
        out.text(chunk.name);
        out.text(chunk.texture);
        out.i32(chunk.kindWord);
        out.i32(chunk.vertexCount);
        out.i32(chunk.indexCount);
        out.flagged(chunk.positions);
        out.flagged(chunk.normals);
        out.flagged(chunk.colours);
        out.flagged(chunk.uv);
        // Below version 262 not even the presence byte is written, so boneIndices follows uv
        // directly.
        if (mesh.version >= 262)
            out.flagged(chunk.uv2);
        out.flagged(chunk.boneIndices);
        out.flagged(chunk.boneWeights);
        out.u8(chunk.indices.empty() ? 0 : 1);
        for (uint16_t index : chunk.indices)
            out.u16(index);
        // When the flag is zero or negative it ends the chunk, even if the palette holds values.
        out.i32(chunk.paletteFlag);
        if (chunk.paletteFlag > 0) {
            out.i32(static_cast<int32_t>(chunk.palette.size()));
            out.words(chunk.palette);
        }
    }
    return out.bytes();
}

std::string writeSkeleton(const Skeleton& skeleton)
{
    Output out;
    out.text(skeleton.magic);
    out.u16(skeleton.version);
    out.u8(skeleton.flag);
    out.i32(skeleton.boneCountOverride >= 0 ? skeleton.boneCountOverride : static_cast<int32_t>(skeleton.bones.size()));
    for (const Bone& bone : skeleton.bones) {
        out.text(bone.name);
        out.text(bone.parent);
        out.i32(bone.frameCount);
        // A bone without frames ends at its zero count, with no point count or presence bytes.
        if (bone.frameCount == 0)
            continue;
        out.i32(bone.pointCount);
        if (bone.pointCount > 0)
            out.floats(bone.vertexFrames);
        out.u8(bone.hasFrameInts ? 1 : 0);
        if (bone.hasFrameInts) {
            for (int32_t v : bone.frameInts)
                out.i32(v);
        }
        out.u8(bone.hasFrameVectors ? 1 : 0);
        if (bone.hasFrameVectors)
            out.floats(bone.frameVectors);
        out.u8(bone.hasTransforms ? 1 : 0);
        if (!bone.hasTransforms)
            continue;
        // Kind 0 carries matrices; any other value carries the whole positions array, then the
        // rotations.
        out.u8(bone.transformKind);
        if (bone.transformKind != 0) {
            out.floats(bone.positions);
            out.floats(bone.rotations);
        } else {
            out.floats(bone.matrices);
        }
    }
    return out.bytes();
}

}  // namespace modelfix
