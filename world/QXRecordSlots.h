#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

class QXRecordObj;
class QXSceneObj;

// Where each record of a scene's object list sits, by the address of its
// entity field, so that the record holding an entity is found without
// walking the list. The list stays the scene's and keeps its order; this
// only remembers positions. An append is noted as it happens; after any
// other change (an erase, a move, a list filled from outside) lookups walk
// the list's addresses, and a few of them in a row without a change note
// the places again: a run of deletes pays one walk each, as its erases
// do, and a run of lookups pays one reading of the list.
class QXRecordSlots {
public:
    // Walks after a change before the places are noted again.
    static constexpr int kWalksBeforeNoting = 4;

    // The position in list of the record whose field is field, or -1.
    int find(const std::vector<QXSceneObj*>& list, const QXRecordObj* field) const;
    // The list just took one record at its end.
    void appended(const std::vector<QXSceneObj*>& list);
    // The list changed some other way.
    void changed()
    {
        mStale = true;
        mWalks = 0;
    }

private:
    void rebuild(const std::vector<QXSceneObj*>& list) const;
    bool current(const std::vector<QXSceneObj*>& list) const { return !mStale && mSlots.size() == list.size(); }

    mutable std::unordered_map<const QXRecordObj*, std::size_t> mSlots;
    mutable bool mStale = false;
    mutable int mWalks = 0;
};
