#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

class QXRecordObj;
class QXSceneObj;

// Where each record of a scene's object list sits, by the address of its
// entity field, so that the record holding an entity is found without
// walking the list. The list stays the scene's and keeps its order; this
// only remembers positions. A position is trusted only while the list
// still has that record there; an append is noted as it happens, and any
// other change (an erase, a move, a list filled from outside) makes the
// next lookup read the list again once.
class QXRecordSlots {
public:
    // The position in list of the record whose field is field, or -1.
    int find(const std::vector<QXSceneObj*>& list, const QXRecordObj* field) const;
    // The list just took one record at its end.
    void appended(const std::vector<QXSceneObj*>& list);
    // The list changed some other way.
    void changed() { mStale = true; }

private:
    void rebuild(const std::vector<QXSceneObj*>& list) const;
    bool current(const std::vector<QXSceneObj*>& list) const { return !mStale && mSlots.size() == list.size(); }

    mutable std::unordered_map<const QXRecordObj*, std::size_t> mSlots;
    mutable bool mStale = false;
};
