#pragma once

#include "core/QXByteArray.h"

#include <atomic>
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
// bound what it keeps; and, for each file that inflated past the ratio its
// kind allows per byte it came in, what it made past it, which all files
// share one allowance for.
class AssetBytesTable {
public:
    using Bytes = std::shared_ptr<QXByteArray>;
    using Map = std::map<std::string, Bytes>;
    using const_iterator = Map::const_iterator;

    AssetBytesTable() = default;
    ~AssetBytesTable() { clear(); }
    // Its bytes count in the process's total: one table, one count.
    AssetBytesTable(const AssetBytesTable&) = delete;
    AssetBytesTable& operator=(const AssetBytesTable&) = delete;

    // Keeps bytes for the url; false, with nothing kept, for bytes that
    // would not be announced when freed. beyondRatio: what the file made
    // past its ratio (0 for a file that was not inflated, or stayed within).
    // perByte: what the url's kind builds per byte kept; the entry counts
    // for its bytes times that.
    bool put(const std::string& url, Bytes bytes, uint64_t beyondRatio = 0, uint64_t perByte = 1)
    {
        if (bytes && !std::get_deleter<AnnouncingBytesDelete>(bytes))
            return false;
        forgetSize(url);
        const uint64_t size = chargeFor(bytes ? bytes->capacity() : 0, perByte);
        mEntries[url] = std::move(bytes);
        mSizes[url] = Counted{size, beyondRatio};
        mTotal += size;
        mBeyondRatio += beyondRatio;
        sAllTables.fetch_add(size, std::memory_order_relaxed);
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
        sAllTables.fetch_sub(mTotal, std::memory_order_relaxed);
        mTotal = 0;
        mBeyondRatio = 0;
    }
    // What an entry of `size` bytes whose kind builds `perByte` bytes a byte
    // counts for (saturated).
    static uint64_t chargeFor(uint64_t size, uint64_t perByte)
    {
        if (perByte != 0 && size > UINT64_MAX / perByte)
            return UINT64_MAX;
        return size * perByte;
    }
    // Bytes of every entry, each counted at the size it went in with times
    // what its kind builds a byte.
    uint64_t totalBytes() const { return mTotal; }
    // What the url's entry counts for (0 without one).
    uint64_t bytesOf(const std::string& url) const
    {
        auto it = mSizes.find(url);
        return it == mSizes.end() ? 0 : it->second.bytes;
    }
    // What the entries made past their ratio, all together and for one url.
    uint64_t beyondRatioBytes() const { return mBeyondRatio; }
    uint64_t beyondRatioOf(const std::string& url) const
    {
        auto it = mSizes.find(url);
        return it == mSizes.end() ? 0 : it->second.beyondRatio;
    }
    // What every table of the process holds: the download threads bound
    // their bodies and the kept files as one total, and read it here.
    static uint64_t allTablesBytes() { return sAllTables.load(std::memory_order_relaxed); }

private:
    struct Counted {
        uint64_t bytes = 0;
        uint64_t beyondRatio = 0;
    };

    void forgetSize(const std::string& url)
    {
        auto it = mSizes.find(url);
        if (it == mSizes.end())
            return;
        mTotal -= it->second.bytes;
        mBeyondRatio -= it->second.beyondRatio;
        sAllTables.fetch_sub(it->second.bytes, std::memory_order_relaxed);
        mSizes.erase(it);
    }

    Map mEntries;
    std::map<std::string, Counted> mSizes;
    uint64_t mTotal = 0;
    uint64_t mBeyondRatio = 0;
    static inline std::atomic<uint64_t> sAllTables{0};
};
