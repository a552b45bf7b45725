#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A list of callbacks that any number of parties join and leave by the id
// add() returned. A callback may leave (itself or another) while the list is
// being notified; the ones that left are not called afterwards.
template <class... Args>
class QXSubscribers {
public:
    using Callback = std::function<void(Args...)>;

    int add(Callback callback)
    {
        const int id = mNextId++;
        mEntries.push_back({id, std::make_shared<Callback>(std::move(callback))});
        return id;
    }

    void remove(int id)
    {
        for (Entry& entry : mEntries) {
            if (entry.id == id) {
                entry.id = 0;
                entry.callback = nullptr;
            }
        }
        if (mNotifying == 0)
            compact();
    }

    void notify(Args... args)
    {
        ++mNotifying;
        // Entries added while notifying wait for the next notice.
        const std::size_t count = mEntries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (mEntries[i].id != 0) {
                // A hold of its own: the callback may remove its own entry,
                // or add one and move the list. Taking the hold allocates
                // nothing, so a notice sent from a destructor cannot fail
                // for want of memory.
                const std::shared_ptr<Callback> callback = mEntries[i].callback;
                (*callback)(args...);
            }
        }
        if (--mNotifying == 0)
            compact();
    }

    bool empty() const
    {
        for (const Entry& entry : mEntries)
            if (entry.id != 0)
                return false;
        return true;
    }

private:
    struct Entry {
        int id;
        std::shared_ptr<Callback> callback;
    };

    void compact()
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < mEntries.size(); ++i)
            if (mEntries[i].id != 0)
                mEntries[kept++] = std::move(mEntries[i]);
        mEntries.resize(kept);
    }

    std::vector<Entry> mEntries;
    int mNextId = 1;
    int mNotifying = 0;
};
