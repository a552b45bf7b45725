#pragma once

#include "core/QXByteArray.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Frees bytes shared through QXAssets::shareBytes, announcing them first to
// the queue's free observers (defined with the queue).
struct AnnouncingBytesDelete {
    void operator()(QXByteArray* bytes) const;
};

// The received bytes the asset queue keeps, by URL. Only bytes shared
// through QXAssets::shareBytes go in: whoever drops their last share
// announces them before they are freed, so script values of them read nil.
// Taking entries out is free to anyone (the resource purge does). The table
// counts the bytes it holds, as they were when they went in, so the queue can
// bound what it keeps.
class AssetBytesTable {
public:
    using Bytes = std::shared_ptr<QXByteArray>;
    using Map = std::map<std::string, Bytes>;
    using const_iterator = Map::const_iterator;

    // Keeps bytes for the url; false, with nothing kept, for bytes that
    // would not be announced when freed.
    bool put(const std::string& url, Bytes bytes)
    {
        if (bytes && !std::get_deleter<AnnouncingBytesDelete>(bytes))
            return false;
        forgetSize(url);
        const uint64_t size = bytes ? bytes->capacity() : 0;
        mEntries[url] = std::move(bytes);
        mSizes[url] = size;
        mTotal += size;
        return true;
    }

    const_iterator find(const std::string& url) const { return mEntries.find(url); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    std::size_t count(const std::string& url) const { return mEntries.count(url); }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    std::size_t erase(const std::string& url)
    {
        forgetSize(url);
        return mEntries.erase(url);
    }
    void clear()
    {
        mEntries.clear();
        mSizes.clear();
        mTotal = 0;
    }
    // Bytes of every entry, each counted at the size it went in with.
    uint64_t totalBytes() const { return mTotal; }
    // What the url's entry counts for (0 without one).
    uint64_t bytesOf(const std::string& url) const
    {
        auto it = mSizes.find(url);
        return it == mSizes.end() ? 0 : it->second;
    }

private:
    void forgetSize(const std::string& url)
    {
        auto it = mSizes.find(url);
        if (it == mSizes.end())
            return;
        mTotal -= it->second;
        mSizes.erase(it);
    }

    Map mEntries;
    std::map<std::string, uint64_t> mSizes;
    uint64_t mTotal = 0;
};
