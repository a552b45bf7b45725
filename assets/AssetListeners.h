#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/QXFunction.h"

// The listeners of one url, in the order they were added. A url may have
// thousands: every render chunk of a crowd dressed in one texture waits on
// it, and each takes its listener back when its character goes while the
// texture is still on its way. Taking one back (the first listener that is
// the same callable) costs the same however many wait: a listener taken
// out leaves a hole, closed up once holes are half the list, and past a
// few listeners each callable's places are found through an index.
class AssetListeners {
public:
    AssetListeners() = default;
    AssetListeners(const AssetListeners&) = delete;
    AssetListeners& operator=(const AssetListeners&) = delete;
    AssetListeners(AssetListeners&&) noexcept = default;
    AssetListeners& operator=(AssetListeners&&) noexcept = default;

    // A function without a handle calls nothing and is not kept.
    void add(const QXFunction& listener);
    // Takes out the first listener that is the same callable; false when
    // none is.
    bool removeFirstSame(const QXFunction& listener);
    // Whether the same callable is among the listeners.
    bool contains(const QXFunction& listener) const;
    bool empty() const { return mLive == 0; }
    std::size_t size() const { return mLive; }
    // The listeners in order: a copy, since calling them may change the list.
    std::vector<QXFunction> inOrder() const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    // Up to this many places a walk is cheaper than an index.
    static constexpr std::size_t kIndexedFrom = 16;

    struct Slot {
        QXFunction listener;  // without a handle: a hole
        uint32_t nextSame = kNone;
    };
    // A callable's places, first to last, linked through nextSame.
    struct Places {
        uint32_t first = kNone;
        uint32_t last = kNone;
    };
    // Equal callables (sameCallable) hash alike: both compare the ids.
    struct CallableHash {
        std::size_t operator()(const QXFunction& f) const;
    };
    struct SameCallable {
        bool operator()(const QXFunction& a, const QXFunction& b) const { return a.sameCallable(b); }
    };
    using Index = std::unordered_map<QXFunction, Places, CallableHash, SameCallable>;

    void enter(uint32_t slot);
    void closeUp();
    void rebuildIndex();
    std::unique_ptr<Index> buildIndex();

    std::vector<Slot> mSlots;
    std::size_t mLive = 0;
    std::unique_ptr<Index> mIndex;
};
