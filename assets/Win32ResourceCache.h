#pragma once

#include "assets/QXResourceCache.h"
#include "assets/ResourceIndexEntry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The cache as files in one folder: "index.data" (one record appended per
// store) and blob files "N.data" that contents are only ever appended to.
class Win32ResourceCache : public QXResourceCache {
public:
    // Numbered blobs stay below this size so that offsets fit a signed 32-bit field.
    static constexpr uint64_t kBlobLimit = 2147000000u;

    Win32ResourceCache() = default;

    // Creates the folder (one level) when missing and reads the index once.
    // folder ends in a path separator.
    void init(const std::string& folder);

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

private:
    void readIndex();
    const ResourceIndexEntry* find(const std::string& name, int minVersion) const;
    bool readEntry(const ResourceIndexEntry& entry, uint8_t* dest) const;
    // The entry's bytes lie inside its blob as the blob is now.
    bool fitsInBlob(const ResourceIndexEntry& entry) const;
    static void appendRecord(std::vector<uint8_t>& out, const std::string& name, const ResourceIndexEntry& entry);

    std::map<std::string, ResourceIndexEntry> mEntries;
    std::string mFolder;
};
