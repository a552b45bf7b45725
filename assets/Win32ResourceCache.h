#pragma once

#include "assets/QXResourceCache.h"
#include "assets/ResourceIndexEntry.h"
#include "core/QXStoreLock.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The cache as files in one folder: "index.data" (one record appended per
// store) and blob files "N.data" that contents are only ever appended to.
//
// One process owns the folder at a time, under the lock file ".lock" in it:
// a second copy of the game started on the same folder runs without the
// disk cache (it never reads, appends to or cuts back files the owner is
// writing) and says so in one line.
class Win32ResourceCache : public QXResourceCache {
public:
    // Numbered blobs stay below this size so that offsets fit a signed 32-bit field.
    static constexpr uint64_t kBlobLimit = 2147000000u;
    // A longer name in the index is damage: no url comes near it.
    static constexpr uint32_t kMaxNameBytes = 65536;

    // What the cache keeps on disk. An entry above entryBytes is not stored
    // (it is fetched again next time). All files of the folder together
    // (index and blobs, superseded contents included) stay within
    // totalBytes, and the index, which a start reads in one piece, within
    // indexBytes: a download that would pass either empties the downloaded
    // entries first, as cleanCache does; a push that would pass one is
    // dropped, since pushed entries are never emptied.
    struct Limits {
        uint64_t entryBytes = 64ull << 20;
        uint64_t totalBytes = 1ull << 30;
        uint64_t indexBytes = 16ull << 20;
    };

    Win32ResourceCache() = default;

    // Creates the folder (one level) when missing, takes the folder's lock
    // and reads the index once.
    // folder ends in a path separator.
    void init(const std::string& folder);
    void setLimits(const Limits& limits) { mLimits = limits; }

    // Whether this process owns the folder (else every call is a miss or
    // does nothing).
    bool onDisk() const { return mOnDisk; }
    // What the folder's files take now.
    uint64_t storedBytes() const { return mStoredBytes; }

    void put(const std::string& name, const QXByteArray& bytes, int version) override;
    QXByteArray* get(const std::string& name, int minVersion) override;

    // The same operations on plain bytes; false when nothing was stored/found.
    bool putBytes(const std::string& name, const uint8_t* data, size_t size, int version);
    bool getBytes(const std::string& name, int minVersion, std::vector<uint8_t>& out) const;

    // Deletes the numbered blobs and rewrites the index with the pushed entries only.
    void clean() override;

    const std::map<std::string, ResourceIndexEntry>& entries() const { return mEntries; }
    const std::string& folder() const { return mFolder; }

    std::string blobPath(int fileNumber) const;
    std::string indexPath() const { return mFolder + "index.data"; }
    std::string lockPath() const { return mFolder + ".lock"; }

private:
    // The blob files the folder holds, by number, with their sizes: the
    // only blob numbers a start accepts, whatever a record names.
    // False, with the error, when the folder cannot be listed or a blob in
    // it cannot be looked at (a blob gone meanwhile is simply not listed).
    bool listBlobs(std::map<int32_t, uint64_t>& blobs, std::string& error) const;
    // False, with the error, when the index exists but cannot be read whole.
    bool readIndex(const std::map<int32_t, uint64_t>& blobs, std::string& error);
    uint64_t measureFiles(const std::map<int32_t, uint64_t>& blobs) const;
    // Makes room for a store of `size` bytes under `name`; false when it
    // cannot fit.
    bool makeRoom(const std::string& name, size_t size, int version);
    const ResourceIndexEntry* find(const std::string& name, int minVersion) const;
    bool readEntry(const ResourceIndexEntry& entry, uint8_t* dest) const;
    // The entry's bytes lie inside its blob as the blob is now.
    bool fitsInBlob(const ResourceIndexEntry& entry) const;
    static void appendRecord(std::vector<uint8_t>& out, const std::string& name, const ResourceIndexEntry& entry);

    std::map<std::string, ResourceIndexEntry> mEntries;
    std::string mFolder;
    QXStoreLock mLock;
    bool mOnDisk = false;
    Limits mLimits;
    uint64_t mStoredBytes = 0;
    uint64_t mIndexBytes = 0;
};
