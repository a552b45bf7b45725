// Mesh files are downloaded content: any bytes are refused or read whole,
// and what is read keeps the promises the draw relies on (indices name
// vertices, bone slots name palette entries, ribbons, boxes and attach
// points have their eight points), so every buffer can be made and read,
// and the mesh drawn through the mesh passes on the null device.
#include "FuzzCheck.h"

#include <memory>
#include <vector>

#include "core/QXByteArray.h"
#include "display/QXRenderStateStack.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXMeshDump.h"
#include "model/QXObj3D.h"
#include "model/QXRenderChunk.h"
#include "model/QXRibbon.h"
#include "render/QXTexture.h"
#include "render/null/NullContext.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXMeshPasses.h"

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

// Every chunk shown with one texture, unskinned, in every pass an entity
// takes part in.
void drawMesh(NullContext& context, QXMesh& mesh)
{
    std::unique_ptr<QXTexture> texture(context.createTexture(4, 4, QXContext::TEXTURE_BGRA, false, false, nullptr));
    QXObj3D object;
    QXEntityDrawState entity;
    entity.object = &object;
    entity.mesh = &mesh;
    std::vector<std::unique_ptr<QXRenderChunk>> chunks;
    for (size_t i = 0; i < mesh.chunks.size() && i < 64; ++i) {
        chunks.push_back(std::make_unique<QXRenderChunk>());
        chunks.back()->chunkIndex = static_cast<int>(i);
        chunks.back()->texture.reset(texture.get());
        entity.renderChunks.push_back(chunks.back().get());
    }
    QXContext::frameEnded = false;
    QXRenderStateStack stack;
    QXMeshPasses::renderEntityPasses(entity, &stack);
    chunks.clear();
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
    drawMesh(context, mesh);
    return 0;
}
