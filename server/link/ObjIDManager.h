#pragma once

#include <set>
#include <vector>

struct Obj;

// Permanent numeric ids of objects: each new object takes the lowest free
// id, a deleted one gives it back.
class ObjIDManager {
public:
    static constexpr int kCapacity = 1000000;

    // Makes the object of a reserved id the first time it is looked up.
    class Reserver {
    public:
        // The object now holding id (it calls fill before returning).
        virtual Obj* materialise(int id) = 0;

    protected:
        ~Reserver() = default;
    };

    // The lowest free id, now held by obj; -1 when every id is taken.
    int take(Obj* obj);
    // The ids count takes would hand out, in that order (-1 for each past
    // the last free id), held for reserver's objects before they exist: no
    // other object gets them, and a lookup of one has reserver make its
    // object. Lets a large pool keep its ids without touching its memory.
    std::vector<int> reserve(int count, Reserver* reserver);
    // The object made for a reserved id now holds it.
    void fill(int id, Obj* obj);
    void release(int id);
    // The object of an id as scripts see it: null for an id outside the
    // table, a free one, or a zone's sentinel.
    Obj* lookup(int id);
    // How many ids take() can still hand out.
    int freeCount() const { return kCapacity - mNext + static_cast<int>(mFreed.size()); }

private:
    int takeId();

    // Ids below mNext that were given back; ids from mNext on were never
    // used, or were given back from the top.
    std::set<int> mFreed;
    int mNext = 0;
    std::vector<Obj*> mObjects;
    // The reserver of each id reserved and not yet filled.
    std::vector<Reserver*> mReservers;
};
