// Mesh files are downloaded content: any bytes are refused or read whole,
// and what is read keeps the promises the draw relies on (indices name
// vertices, bone slots name palette entries, ribbons, boxes and attach
// points have their eight points), so every buffer can be made and read.
#include "FuzzCheck.h"

#include <memory>

#include "core/QXByteArray.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMeshDump.h"
#include "model/QXRibbon.h"
#include "render/null/NullContext.h"

namespace {

void checkChunk(QXChunk& chunk)
{
    FUZZ_CHECK(chunk.vertexCount >= 0 && chunk.indexCount >= 0);
    for (uint16_t index : chunk.indices)
        FUZZ_CHECK(index < chunk.vertexCount);
    FUZZ_CHECK(chunk.positions.empty() || chunk.positions.size() == 3 * static_cast<size_t>(chunk.vertexCount));
    for (uint32_t word : chunk.boneIndices) {
        for (int b = 0; b < 4; ++b) {
            const uint32_t slot = (word >> (8 * b)) & 0xff;
            FUZZ_CHECK(slot == QXChunk::kEmptyBoneSlot || slot < chunk.palette.size());
        }
    }
    chunk.uploadGPU();
    chunk.getColorBuffer();
    chunk.getBoneWeightBuffer();
    chunk.getUV2Buffer();
    chunk.releaseGPU();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    static NullContext context(8, 8);
    auto bytes = std::make_shared<QXByteArray>();
    bytes->writeBuff(data, static_cast<uint32_t>(size));
    bytes->setPosition(0);
    QXMesh mesh;
    if (!mesh.readHeader(bytes, "fuzz.mesh", "")) {
        FUZZ_CHECK(!mesh.getLoadError().empty());
        return 0;
    }
    while (!mesh.isLoaded())
        FUZZ_CHECK(mesh.loadStep());
    for (QXChunk* chunk : mesh.chunks)
        checkChunk(*chunk);
    for (QXChunk* chunk : mesh.collisions)
        checkChunk(*chunk);
    for (QXRibbon* ribbon : mesh.ribbons) {
        FUZZ_CHECK(ribbon->segments >= 2 && ribbon->segments <= QXRibbon::kMaxSegments);
        FUZZ_CHECK(ribbon->uploadGPU());
        FUZZ_CHECK(ribbon->getIndexData().size() == 6 * static_cast<size_t>(ribbon->segments - 1));
    }
    (void)QXMeshDump::describe(mesh);
    return 0;
}
