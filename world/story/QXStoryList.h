#pragma once

#include <vector>

#include "core/QXLifetime.h"
#include "core/QXRankedList.h"
#include "world/story/QXStoryRecords.h"

// The owned lists of a cut-scene (keyframes, nodes) and of a node (events),
// edited by scripts and editors through indices that come from outside. An
// editor fills them with thousands of records and takes them out again from
// anywhere: every edit and lookup costs a logarithm of the list, not a walk.
namespace storylist {

template <class T>
using List = QXRankedList<T>;

template <class T>
int indexOf(const List<T>& list, const T* item)
{
    return static_cast<int>(list.indexOf(item));
}

// Takes item over unless it is null or listed already. An index past the
// end (or -1) appends, one below -1 inserts at the front: the index is a
// script's number, and an insert outside the list would write past it.
template <class T>
bool insert(List<T>& list, T* item, int index)
{
    if (!item)
        return false;
    const std::size_t count = list.size();
    std::size_t at = count;
    if (index >= 0 && static_cast<std::size_t>(index) < count)
        at = static_cast<std::size_t>(index);
    else if (index < -1)
        at = 0;
    return list.insert(at, item);
}

// Takes item out of the list without deleting it; false when not listed.
template <class T>
bool release(List<T>& list, const T* item)
{
    return list.erase(item);
}

// Takes item out of the list and frees it when it is listed. A script may
// remove a record from inside a callback the engine runs while it still
// works with that record (an event starting, a node making its objects):
// the record is gone from the list and dead to scripts at once (type names
// its script class), and its memory goes once the engine has left it.
template <class T>
bool remove(List<T>& list, T* item, const char* type)
{
    if (!release(list, item))
        return false;
    QXStoryRecords::destroyed().notify(item, type);
    QXLifetime::later([item] { delete item; });
    return true;
}

template <class T>
T* at(const List<T>& list, int index)
{
    if (index < 0)
        return nullptr;
    return list.at(static_cast<std::size_t>(index));
}

// Moves the entry at from before position to of the shortened list (or to
// its end when to is outside it); false when from equals to or is outside
// the list.
template <class T>
bool move(List<T>& list, int from, int to)
{
    const int count = static_cast<int>(list.size());
    if (from == to || from < 0 || from >= count)
        return false;
    T* moved = list.eraseAt(static_cast<std::size_t>(from));
    const std::size_t at = to >= 0 && to < count - 1 ? static_cast<std::size_t>(to) : list.size();
    list.insert(at, moved);
    return true;
}

// Empties the list and deletes what it held, in list order; each record
// leaves the list and is told it has no holder before it goes, so that none
// calls back into the list. Nothing here asks for memory: destructors call
// it, and a failure to allocate there would end the process.
template <class T, class Forget>
void destroyAll(List<T>& list, Forget forget)
{
    while (T* item = list.eraseAt(0)) {
        forget(*item);
        delete item;
    }
    list.clear();
}

}  // namespace storylist
