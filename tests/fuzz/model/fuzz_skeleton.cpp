// Skeleton files are downloaded content: any bytes are refused or read
// whole, and every frame matrix can then be asked for and the skin rows of a
// chunk drawn with the skeleton built, as the draw builds them.
#include "FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "model/QXSkeleton.h"
#include "render/null/NullContext.h"
#include "render/scene/QXChunkBones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    auto bytes = std::make_shared<QXByteArray>();
    bytes->writeBuff(data, static_cast<uint32_t>(size));
    bytes->setPosition(0);
    QXSkeleton skeleton;
    if (!skeleton.readHeader(bytes, "fuzz.skeleton", "")) {
        FUZZ_CHECK(!skeleton.getLoadError().empty());
        return 0;
    }
    while (!skeleton.isLoaded())
        FUZZ_CHECK(skeleton.loadStep());
    FUZZ_CHECK(skeleton.bones.size() == static_cast<size_t>(skeleton.boneCount));
    std::vector<uint32_t> palette;
    for (const QXBoneTrack* bone : skeleton.bones) {
        palette.push_back(static_cast<uint32_t>(palette.size()));
        const uint32_t frames = std::min<uint32_t>(bone->frameCount, 64);
        for (uint32_t f = 0; f < frames; ++f) {
            const QXMatrix3D* matrix = bone->getFrameMatrix(f);
            FUZZ_CHECK(matrix == bone->getFrameMatrix(f));
            (void)bone->getVertexFrame(f);
        }
        FUZZ_CHECK(bone->getFrameMatrix(bone->frameCount) == nullptr);
    }
    palette.push_back(0xffffffffu);
    if (palette.size() > static_cast<size_t>(QXChunkBones::kMaxSkinnedPalette))
        palette.resize(static_cast<size_t>(QXChunkBones::kMaxSkinnedPalette));
    // The device the animated positions are uploaded to (made current by
    // its construction).
    static NullContext context(8, 8);
    // A chunk skinned by the skeleton, at its first and last frames.
    QXChunk chunk;
    chunk.name = skeleton.bones.empty() ? "" : skeleton.bones[0]->name;
    chunk.palette = palette;
    for (int frame : {0, 1, skeleton.frameCount - 1, skeleton.frameCount}) {
        const std::vector<float>* rows = QXChunkBones::getSkinMatrices(&chunk, &skeleton, frame);
        FUZZ_CHECK(!rows || rows->size() == 12 * palette.size());
        (void)QXChunkBones::getBoneMatrix(&chunk, &skeleton, frame);
        (void)QXChunkBones::getUVAnim(&chunk, &skeleton, frame);
        (void)QXChunkBones::getPositionBuffer(&chunk, &skeleton, frame);
    }
    return 0;
}
