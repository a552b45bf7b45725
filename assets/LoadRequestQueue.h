#pragma once

#include "assets/LoadRequest.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// The requests waiting for a loader: the highest priority first, requests of
// one priority in the order they came. A game that leaves a scene before it
// loaded withdraws thousands of requests at once, and the next scene's loads
// queue behind them: taking a url's requests out, or the first request, costs
// the same however many wait (an ordered table, indexed by url).
class LoadRequestQueue {
    // Requests put back at the front come before every priority.
    struct Rank {
        int band;  // 0: put back at the front, 1: by priority
        int priority;
        int64_t order;
        bool operator<(const Rank& o) const
        {
            if (band != o.band)
                return band < o.band;
            if (priority != o.priority)
                return priority > o.priority;
            return order < o.order;
        }
    };
    using Table = std::map<Rank, LoadRequest>;

public:
    class const_iterator {
    public:
        explicit const_iterator(Table::const_iterator it) : mIt(it) {}
        const LoadRequest& operator*() const { return mIt->second; }
        const LoadRequest* operator->() const { return &mIt->second; }
        const_iterator& operator++()
        {
            ++mIt;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return mIt == o.mIt; }
        bool operator!=(const const_iterator& o) const { return mIt != o.mIt; }

    private:
        Table::const_iterator mIt;
    };

    // Behind every request of the same or a higher priority.
    void push(const LoadRequest& request);
    // Before every request, whatever its priority.
    void pushFront(const LoadRequest& request);
    // The first request; the queue must not be empty.
    LoadRequest popFront();
    // Takes out every request of url; how many there were.
    std::size_t removeUrl(const std::string& url);
    bool contains(const std::string& url) const { return mByUrl.count(url) != 0; }
    bool empty() const { return mTable.empty(); }
    std::size_t size() const { return mTable.size(); }
    void clear();
    const_iterator begin() const { return const_iterator(mTable.begin()); }
    const_iterator end() const { return const_iterator(mTable.end()); }

private:
    void enter(const Rank& rank, const LoadRequest& request);

    Table mTable;
    std::unordered_multimap<std::string, Table::iterator> mByUrl;
    int64_t mNextOrder = 0;
    int64_t mNextFront = -1;
};
