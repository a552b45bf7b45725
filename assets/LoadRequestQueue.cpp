/*
 * Keeps the requests in an ordered table, with a second index from url to table iterators.
 * Iterators of a std::map stay valid while other entries come and go, so the index may hold them
 * as long as both containers change together.
 */
#include "assets/LoadRequestQueue.h"

void LoadRequestQueue::push(const LoadRequest& request)
{
    enter(Rank{1, request.priority, mNextOrder++}, request);
}

void LoadRequestQueue::pushFront(const LoadRequest& request)
{
    // Counts down from -1, so the latest one put back leads: after two calls the orders are -1 and
    // -2, and -2 sorts first.
    enter(Rank{0, 0, mNextFront--}, request);
}

void LoadRequestQueue::enter(const Rank& rank, const LoadRequest& request)
{
    auto placed = mTable.emplace(rank, request).first;
    mByUrl.emplace(request.url, placed);
}

LoadRequest LoadRequestQueue::popFront()
{
    auto first = mTable.begin();
    // Looked up before the move below, which may leave the entry's url empty.
    auto range = mByUrl.equal_range(first->second.url);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == first) {
            mByUrl.erase(it);
            break;
        }
    }
    LoadRequest request = std::move(first->second);
    mTable.erase(first);
    return request;
}

std::size_t LoadRequestQueue::removeUrl(const std::string& url)
{
    auto range = mByUrl.equal_range(url);
    std::size_t removed = 0;
    for (auto it = range.first; it != range.second; ++it, ++removed)
        mTable.erase(it->second);
    mByUrl.erase(range.first, range.second);
    return removed;
}

void LoadRequestQueue::clear()
{
    mTable.clear();
    mByUrl.clear();
}
