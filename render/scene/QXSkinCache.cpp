#include "render/scene/QXSkinCache.h"

#include "core/QXObject.h"

std::vector<float>* QXSkinCache::frame(QXObject* skeleton, int frameIndex, int frameCount)
{
    if (!skeleton || frameIndex < 0 || frameIndex >= frameCount)
        return nullptr;
    Slot* taken = nullptr;
    for (Slot& slot : mSlots) {
        QXObject* held = slot.skeleton.get();
        if (held == skeleton && slot.frame == frameIndex) {
            slot.lastUse = ++mUses;
            return &slot.rows;
        }
        // A free slot, or one of a deleted skeleton, goes before any held
        // array; among held ones, the least recently used.
        if (!taken || (taken->skeleton.get() && (!held || slot.lastUse < taken->lastUse)))
            taken = &slot;
    }
    taken->skeleton.reset(skeleton);
    taken->frame = frameIndex;
    taken->lastUse = ++mUses;
    // Emptied, not freed: a chunk's arrays are all one size, so the refill
    // reuses the storage.
    taken->rows.clear();
    return &taken->rows;
}

int QXSkinCache::skeletonCount() const
{
    int count = 0;
    for (size_t i = 0; i < mSlots.size(); ++i) {
        const QXObject* held = mSlots[i].skeleton.get();
        if (!held)
            continue;
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = mSlots[j].skeleton.get() == held;
        count += seen ? 0 : 1;
    }
    return count;
}

size_t QXSkinCache::heldFloats() const
{
    size_t floats = 0;
    for (const Slot& slot : mSlots)
        floats += slot.rows.capacity();
    return floats;
}
