#pragma once

#include <set>
#include <vector>

struct Obj;

// Permanent numeric ids of objects: each new object takes the lowest free
// id, a deleted one gives it back.
class ObjIDManager {
public:
    static constexpr int kCapacity = 1000000;

    // The lowest free id, now held by obj; -1 when every id is taken.
    int take(Obj* obj);
    void release(int id);
    // The object of an id as scripts see it: null for an id outside the
    // table, a free one, or a zone's sentinel.
    Obj* lookup(int id) const;
    // How many ids take() can still hand out.
    int freeCount() const { return kCapacity - mNext + static_cast<int>(mFreed.size()); }

private:
    // Ids below mNext that were given back; ids from mNext on were never used.
    std::set<int> mFreed;
    int mNext = 0;
    std::vector<Obj*> mObjects;
};
