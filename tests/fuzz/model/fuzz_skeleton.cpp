// Skeleton files are downloaded content: any bytes are refused or read
// whole, and every frame matrix and palette constant can then be asked for.
#include "FuzzCheck.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "model/QXBoneTrack.h"
#include "model/QXSkeleton.h"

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
    std::vector<float> constants(12 * palette.size());
    skeleton.fillBoneConstants(palette, 0, constants.data());
    return 0;
}
