#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "core/QXLifetime.h"
#include "world/story/QXStoryRecords.h"

// The owned lists of a cut-scene (keyframes, nodes) and of a node (events),
// edited by scripts and editors through indices that come from outside.
namespace storylist {

template <class T>
int indexOf(const std::vector<std::unique_ptr<T>>& list, const T* item)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == item)
            return static_cast<int>(i);
    }
    return -1;
}

// Takes item over unless it is null; the caller knows it is not listed
// (its holder is another), so appending a file's records one by one does not
// search the list each time. An index past the end (or -1) appends, one
// below -1 inserts at the front: the index is a script's number, and an
// insert outside the list would write past it.
template <class T>
bool insert(std::vector<std::unique_ptr<T>>& list, T* item, int index)
{
    if (!item)
        return false;
    const int count = static_cast<int>(list.size());
    if (index == -1 || index >= count)
        index = count;
    else if (index < 0)
        index = 0;
    list.insert(list.begin() + index, std::unique_ptr<T>(item));
    return true;
}

// Takes item out of the list without deleting it; false when not listed.
template <class T>
bool release(std::vector<std::unique_ptr<T>>& list, const T* item)
{
    const int at = indexOf(list, item);
    if (at < 0)
        return false;
    list[static_cast<std::size_t>(at)].release();
    list.erase(list.begin() + at);
    return true;
}

// Takes item out of the list and frees it when it is listed. A script may
// remove a record from inside a callback the engine runs while it still
// works with that record (an event starting, a node making its objects):
// the record is gone from the list and dead to scripts at once (type names
// its script class), and its memory goes once the engine has left it.
template <class T>
bool remove(std::vector<std::unique_ptr<T>>& list, T* item, const char* type)
{
    if (!release(list, item))
        return false;
    QXStoryRecords::destroyed().notify(item, type);
    QXLifetime::later([item] { delete item; });
    return true;
}

template <class T>
T* at(const std::vector<std::unique_ptr<T>>& list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<std::size_t>(index)].get();
}

}  // namespace storylist
