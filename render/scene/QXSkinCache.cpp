#include "render/scene/QXSkinCache.h"

#include <algorithm>

#include "core/QXObject.h"

void QXSkinCache::dropDeleted()
{
    mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                  [](const Entry& entry) { return entry.skeleton.get() == nullptr; }),
                   mEntries.end());
}

std::vector<float>* QXSkinCache::frame(QXObject* skeleton, int frameIndex, int frameCount)
{
    if (!skeleton || frameIndex < 0 || frameIndex >= frameCount)
        return nullptr;
    dropDeleted();
    auto found = std::find_if(mEntries.begin(), mEntries.end(),
                              [skeleton](const Entry& entry) { return entry.skeleton.get() == skeleton; });
    if (found == mEntries.end()) {
        mEntries.push_back({QXWeakRef<QXObject>(skeleton), {}});
        found = mEntries.end() - 1;
    }
    // A skeleton that gained frames (reloaded) grows its list.
    if (static_cast<int>(found->frames.size()) < frameCount)
        found->frames.resize(static_cast<size_t>(frameCount));
    return &found->frames[static_cast<size_t>(frameIndex)];
}

int QXSkinCache::skeletonCount()
{
    dropDeleted();
    return static_cast<int>(mEntries.size());
}
