#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXObject.h"

class QXIndexBuffer;
class QXVertexBuffer;
struct MeshRecordLayout;

// One record of a mesh file: a named sub-mesh with flagged vertex arrays,
// 16-bit indices and a bone palette. Its device buffers are made on first
// request, one per attribute, and made again from the kept arrays after a
// release (device loss, idleness). Colours, bone slots and weights are
// converted once into the float layouts the skinning programs read.
//
// What the draw may rely on: every index is below vertexCount, every bone
// slot byte is 255 (empty) or below the palette's size, and records of the
// ribbon, box and attach kinds have at least eight positions (read refuses
// anything else). Palette entries are bone numbers of whatever skeleton the
// chunk is drawn with: check them with paletteFits before use.
class QXChunk : public QXObject {
public:
    enum Kind {
        KIND_DRAWN = 0,
        KIND_PLANE = 1,
        KIND_EFFECT = 2,
        KIND_LIGHT = 3,
        KIND_RIBBON = 4,
        KIND_BOX = 5,
        KIND_COLLISION = 6,
        KIND_ATTACH = 7,
    };
    // Device buffers the draw code derives from the chunk (uv with vertex
    // numbers, the 4-float mapping, tangents, vertex-animation positions).
    // The chunk keeps and releases them with its own.
    enum RendererBuffer {
        UV_INDEX_BUFFER,
        MAPPING_BUFFER,
        TANGENT_BUFFER,
        ANIMATED_POSITION_BUFFER,
        RENDERER_BUFFER_COUNT,
    };
    static constexpr int kEmptyBoneSlot = 255;

    QXChunk();
    ~QXChunk() override;

    // The kind a record name gives: the first matching prefix of "ribb.",
    // "plne.", "efft.", "ligt.", "bbox.", "coll.", "atta.", else drawn.
    static int kindOfName(const std::string& name);

    // Copies the record laid out in data and sets its kind and format; false
    // (the chunk left empty) when the record breaks the rules above.
    bool read(const uint8_t* data, const MeshRecordLayout& layout);

    QXVertexBuffer* getBasePositionBuffer();
    QXVertexBuffer* getUVBuffer();
    QXVertexBuffer* getUV2Buffer();
    QXVertexBuffer* getNormalBuffer();
    QXVertexBuffer* getColorBuffer();
    QXVertexBuffer* getBoneIndexBuffer();
    // Null without bone slots.
    QXVertexBuffer* getBoneWeightBuffer();
    QXIndexBuffer* getIndexBuffer();

    void releaseGPU() override;
    bool hasGPU() override { return gpuReady; }
    // Makes the buffers of the chunk's format; true when all exist.
    bool uploadGPU() override;
    void dispose() override;

    QXVertexBuffer* getRendererBuffer(RendererBuffer which) const;
    // Takes the buffer over (the previous one is released).
    void setRendererBuffer(RendererBuffer which, QXVertexBuffer* buffer);
    // CPU data kept for a renderer buffer, so a release only re-uploads.
    std::vector<float>& rendererArray(RendererBuffer which);

    // True when every palette entry names one of boneCount bones.
    bool paletteFits(size_t boneCount) const;

    // The converted arrays, computed on first use and kept.
    const std::vector<float>& getColorFloats();
    const std::vector<float>& getBoneIndexFloats();
    const std::vector<float>& getBoneWeightFloats();
    // How many of a vertex's four weight slots the skinning must read: one
    // past the last slot that any vertex weights above zero (0 without bone
    // slots). Worked out once from the weight floats and kept.
    int weightSlotsUsed();

    // Vertex format kind 0 to 5: uv2 5; normals 2 with a palette, else 1;
    // colours 4 with a palette, else 3; otherwise 0 (not drawable).
    int format = 0;
    bool gpuReady = false;
    std::string name;
    std::string texture;
    int kind = KIND_DRAWN;
    int vertexCount = 0;
    int indexCount = 0;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uv;
    std::vector<float> uv2;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> boneIndices;
    std::vector<uint32_t> boneWeights;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> palette;
    int paletteFlag = 0;
    // The record's position in its file, counting every record.
    int index = -1;

private:
    struct VertexBufferRelease {
        void operator()(QXVertexBuffer* buffer) const;
    };
    struct IndexBufferRelease {
        void operator()(QXIndexBuffer* buffer) const;
    };
    using VertexBufferPtr = std::unique_ptr<QXVertexBuffer, VertexBufferRelease>;
    using IndexBufferPtr = std::unique_ptr<QXIndexBuffer, IndexBufferRelease>;

    QXVertexBuffer* makeBuffer(VertexBufferPtr& slot, const std::vector<float>& data, int floatsPerVertex);

    VertexBufferPtr mPositionBuffer;
    VertexBufferPtr mUVBuffer;
    VertexBufferPtr mUV2Buffer;
    VertexBufferPtr mNormalBuffer;
    VertexBufferPtr mColorBuffer;
    VertexBufferPtr mBoneIndexBuffer;
    VertexBufferPtr mBoneWeightBuffer;
    IndexBufferPtr mIndexBuffer;
    VertexBufferPtr mRendererBuffers[RENDERER_BUFFER_COUNT];
    std::vector<float> mRendererArrays[RENDERER_BUFFER_COUNT];

    std::vector<float> mColorFloats;
    std::vector<float> mBoneIndexFloats;
    std::vector<float> mBoneWeightFloats;
    int mWeightSlotsUsed = -1;
};
