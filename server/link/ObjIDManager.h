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
    // Null for an id outside the table or a free one.
    Obj* lookup(int id) const;

private:
    // Ids below mNext that were given back; ids from mNext on were never used.
    std::set<int> mFreed;
    int mNext = 0;
    std::vector<Obj*> mObjects;
};
