#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QXEventDispatcher.h"

class QXBoneTrack;
class QXByteArray;

// A ".skeleton" file ("SKELETON_FILE"), read one bone per load step. The
// whole file is checked before it is queued: a damaged file is refused at
// once with its reason (getLoadError), and nothing read later can leave the
// file's bytes. The skeleton holds its bytes while it reads them, so the
// asset queue may drop its own share at any time.
class QXSkeleton : public QXEventDispatcher {
public:
    using Bytes = std::shared_ptr<QXByteArray>;

    QXSkeleton();
    ~QXSkeleton() override;

    // True when already loaded, or when the file is sound and the skeleton
    // was queued on the step loader; false otherwise (nothing queued).
    bool readHeader(const Bytes& bytes, const std::string& resourceUrl, const std::string& second);
    // One bone, or the completion (bytes let go unless in editor mode,
    // OBJ_LOADED raised once). False once there is nothing more to do.
    bool loadStep() override;
    bool isLoaded() override { return loaded; }
    // Deletes the bones. The skeleton itself stays, with its listeners, for
    // the asset queue to delete.
    void dispose() override;

    // The bone under a name ("link." removed), the last read of that name.
    QXBoneTrack* getBone(const std::string& boneName) const;

    const std::string& getLoadError() const { return mError; }

    std::string url;
    std::string secondName;
    std::string magic;
    uint32_t version = 0;
    std::vector<QXBoneTrack*> bones;
    std::map<std::string, QXBoneTrack*> bonesByName;
    // The frame count of the first bone that has frames.
    int frameCount = 0;
    bool loaded = false;
    bool skipRecords = false;
    bool compressed = false;
    int boneCount = 0;
    int nextBone = -1;

private:
    void clearBones();

    Bytes mBytes;
    std::vector<size_t> mRecordOffsets;
    std::string mError;
    bool mDisposed = false;
};
