/*
 * Reads a skeleton in two phases: readHeader checks the file and notes where each bone record
 * begins, then loadStep, driven by the step loader, builds one bone per call from those offsets.
 * nextBone carries the progress and is negative before a sound header and after a failed step.
 * Once it reaches boneCount, one further step lets go of the bytes and announces completion. The
 * bones vector owns the tracks; the name map only points to them.
 */
#include "model/QXSkeleton.h"

#include <cstdio>

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "core/QXByteArray.h"
#include "core/QXMatrix3D.h"
#include "core/QXObjEvent.h"
#include "model/BoneRecordLayout.h"
#include "model/ModelFileReader.h"
#include "model/QXBoneTrack.h"

namespace {

constexpr const char* kMagic = "SKELETON_FILE";
constexpr uint32_t kMinVersion = 261;
constexpr const char* kLinkPrefix = "link.";

}  // namespace

QXSkeleton::QXSkeleton() = default;

QXSkeleton::~QXSkeleton()
{
    clearBones();
}

void QXSkeleton::clearBones()
{
    // Deletion goes by the vector, because a track whose name was used again later is no longer in
    // the map.
    for (QXBoneTrack* bone : bones)
        delete bone;
    bones.clear();
    bonesByName.clear();
}

bool QXSkeleton::readHeader(const Bytes& bytes, const std::string& resourceUrl, const std::string& second)
{
    if (loaded)
        return true;
    url = resourceUrl;
    secondName = second;
    const uint8_t* data = bytes ? bytes->data() : nullptr;
    const size_t size = data ? bytes->getLength() : 0;
    // Only recorded: parsing goes on the same way whatever the result.
    compressed = size >= 2 && data[0] == 0x78 && data[1] == 0xDA;
    ModelFileReader reader(data, size);
    magic = reader.text();
    version = reader.u16();
    if (!reader.ok() || magic != kMagic) {
        mError = "not a SKELETON_FILE";
        return false;
    }
    if (version < kMinVersion) {
        mError = "version " + std::to_string(version) + " is below 261";
        return false;
    }
    skipRecords = reader.u8() != 0;
    boneCount = reader.i32();
    // A count of 0 is accepted; the first step then goes straight to completion.
    if (!reader.ok() || boneCount < 0) {
        mError = "the header is cut short";
        return false;
    }
    if (skipRecords) {
        mError = "the header's flag is not 0";
        return false;
    }
    // Every record is walked before anything is queued: a damaged file is
    // refused as a whole, never half read.
    std::vector<size_t> offsets;
    BoneRecordLayout layout;
    for (int i = 0; i < boneCount; ++i) {
        offsets.push_back(reader.position());
        if (!layout.read(reader)) {
            mError = "bone " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
    }
    mRecordOffsets = std::move(offsets);
    mBytes = bytes;
    // Set before queuing, because loadStep gives up on a negative value.
    nextBone = 0;
    if (QXStepLoader::instance)
        QXStepLoader::instance->addStep(this);
    return true;
}

bool QXSkeleton::loadStep()
{
    if (loaded)
        return true;
    if (mDisposed || nextBone < 0)
        return false;
    if (nextBone >= boneCount) {
        // clear acts on the shared byte object itself, so other holders are affected too; reset
        // gives up only this share.
        if (!QXAssets::FOR_EDITOR && mBytes)
            mBytes->clear();
        mBytes.reset();
        mRecordOffsets.clear();
        // Set before the event, so a listener that asks isLoaded gets true.
        loaded = true;
        QXEvent event(this, QXObjEvent::OBJ_LOADED);
        dispatch(&event);
        return true;
    }
    // The bytes were checked when queued; they are read through the same
    // bounds again in case someone changed them since.
    const uint8_t* data = mBytes ? mBytes->data() : nullptr;
    ModelFileReader reader(data, data ? mBytes->getLength() : 0, mRecordOffsets[static_cast<size_t>(nextBone)]);
    BoneRecordLayout layout;
    if (!layout.read(reader)) {
        mError = "bone " + std::to_string(nextBone) + " changed while loading";
        std::printf("IO_ERROR: %s (%s)\n", url.c_str(), mError.c_str());
        std::fflush(stdout);
        // Further steps now return false, loaded stays false and OBJ_LOADED is not raised.
        nextBone = -1;
        mBytes.reset();
        return false;
    }
    auto* bone = new QXBoneTrack();
    bone->read(data, layout);
    bone->index = nextBone;
    // Frame counts of 0, 30 and 40 in file order give 30.
    if (frameCount == 0)
        frameCount = static_cast<int>(bone->frameCount);
    // Stripped before the map entry is made, so "link.hand" is found as "hand" and shares that key
    // with a plain "hand".
    if (bone->name.compare(0, 5, kLinkPrefix) == 0)
        bone->name.erase(0, 5);
    bones.push_back(bone);
    bonesByName[bone->name] = bone;
    ++nextBone;
    return true;
}

// Only the bone data go: the skeleton is not queued for deletion (the asset
// queue deletes it) and whoever listens to it stays listening.
void QXSkeleton::dispose()
{
    // Stops a step that is still queued. loaded is not reset, so callers must expect a loaded
    // skeleton whose bone lookups return null.
    mDisposed = true;
    mBytes.reset();
    clearBones();
}

QXBoneTrack* QXSkeleton::getBone(const std::string& boneName) const
{
    auto found = bonesByName.find(boneName);
    return found == bonesByName.end() ? nullptr : found->second;
}
