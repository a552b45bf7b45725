#pragma once

#include "core/QXByteArray.h"

#include <cstddef>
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
// Taking entries out is free to anyone (the resource purge does).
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
        mEntries[url] = std::move(bytes);
        return true;
    }

    const_iterator find(const std::string& url) const { return mEntries.find(url); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    std::size_t count(const std::string& url) const { return mEntries.count(url); }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    std::size_t erase(const std::string& url) { return mEntries.erase(url); }
    void clear() { mEntries.clear(); }

private:
    Map mEntries;
};
