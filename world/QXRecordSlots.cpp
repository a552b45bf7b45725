#include "world/QXRecordSlots.h"

#include "world/QXSceneObj.h"

int QXRecordSlots::find(const std::vector<QXSceneObj*>& list, const QXRecordObj* field) const
{
    if (!field)
        return -1;
    if (current(list)) {
        auto found = mSlots.find(field);
        if (found == mSlots.end())
            return -1;
        if (found->second < list.size() && &list[found->second]->obj == field)
            return static_cast<int>(found->second);
        // A change the scene did not note (the list is open to its
        // readers).
        mStale = true;
        mWalks = 0;
    }
    if (++mWalks >= kWalksBeforeNoting) {
        rebuild(list);
        auto found = mSlots.find(field);
        return found == mSlots.end() ? -1 : static_cast<int>(found->second);
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (&list[i]->obj == field)
            return static_cast<int>(i);
    return -1;
}

void QXRecordSlots::appended(const std::vector<QXSceneObj*>& list)
{
    // One record more than noted: note it. Anything else waits for the
    // next noting.
    if (mStale || list.empty() || mSlots.size() + 1 != list.size()) {
        mStale = true;
        return;
    }
    if (!mSlots.emplace(&list.back()->obj, list.size() - 1).second)
        mStale = true;
}

void QXRecordSlots::rebuild(const std::vector<QXSceneObj*>& list) const
{
    mSlots.clear();
    mSlots.reserve(list.size());
    // A record listed twice keeps its first place, as a walk finds it.
    for (std::size_t i = 0; i < list.size(); ++i)
        mSlots.emplace(&list[i]->obj, i);
    mStale = false;
    mWalks = 0;
}
