#include "assets/Win32ResourceCache.h"

#include "core/QXByteArray.h"
#include "core/QXFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File openFile(const std::string& path, const char* mode)
{
    return File(std::fopen(path.c_str(), mode));
}

// Size of a file, 0 when it does not exist.
uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool readI32(const std::vector<uint8_t>& data, size_t& at, int32_t& value)
{
    if (data.size() - at < 4)
        return false;
    uint32_t v =
        uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
    value = static_cast<int32_t>(v);
    at += 4;
    return true;
}

void writeI32(std::vector<uint8_t>& out, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void Win32ResourceCache::init(const std::string& folder)
{
    mFolder = folder;
    if (!mFolder.empty() && mFolder.back() != '/')
        mFolder += '/';
    struct stat st {};
    if (!mFolder.empty() && stat(mFolder.c_str(), &st) != 0)
        mkdir(mFolder.c_str(), 0755);
    mEntries.clear();
    mStoredBytes = 0;
    mIndexBytes = 0;
    // A second copy of the game sharing the folder would append at offsets
    // the owner also writes at, and cut back records the owner has just
    // appended: it keeps off the disk altogether.
    mOnDisk = mLock.tryLock(lockPath()) == QXStoreLock::State::Held;
    if (!mOnDisk) {
        if (mLock.state() == QXStoreLock::State::Busy)
            std::printf("RES_CACHE: %s is in use by another copy of the game; this one runs without the disk cache\n",
                        mFolder.c_str());
        else
            std::printf("RES_CACHE: %s; running without the disk cache\n", mLock.error().c_str());
        std::fflush(stdout);
        return;
    }
    readIndex();
    mStoredBytes = measureFiles();
    mIndexBytes = fileSize(indexPath());
}

uint64_t Win32ResourceCache::measureFiles() const
{
    int last = 0;
    for (const auto& [name, entry] : mEntries)
        last = std::max(last, entry.fileNumber);
    uint64_t total = fileSize(indexPath()) + fileSize(blobPath(0));
    for (int n = 1;; ++n) {
        struct stat st {};
        if (stat(blobPath(n).c_str(), &st) != 0) {
            if (n > last)
                break;
            continue;
        }
        total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

void Win32ResourceCache::readIndex()
{
    File f = openFile(indexPath(), "rb");
    if (!f)
        return;
    // The cache never grows its index past its bound, so a longer one is
    // read only as far (the rest is cut off below).
    std::vector<uint8_t> data;
    data.reserve(std::min<uint64_t>(fileSize(indexPath()), mLimits.indexBytes));
    uint8_t chunk[65536];
    size_t n;
    while (data.size() < mLimits.indexBytes && (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        data.insert(data.end(), chunk, chunk + std::min<uint64_t>(n, mLimits.indexBytes - data.size()));
    f.reset();

    // Every length comes from the file; the first record that does not fit
    // the file, or points at bytes its blob does not hold, ends the walk (a
    // store cut short by a kill or a full disk leaves exactly such a tail).
    std::map<int32_t, uint64_t> blobSizes;
    size_t at = 0;
    size_t good = 0;
    while (at < data.size()) {
        int32_t nameLength = 0;
        if (!readI32(data, at, nameLength) || nameLength < 0 || uint32_t(nameLength) > kMaxNameBytes ||
            data.size() - at < size_t(nameLength))
            break;
        std::string name(reinterpret_cast<const char*>(data.data() + at), size_t(nameLength));
        at += size_t(nameLength);
        ResourceIndexEntry e;
        if (!readI32(data, at, e.version) || !readI32(data, at, e.fileNumber) || !readI32(data, at, e.offset) ||
            !readI32(data, at, e.length))
            break;
        if (e.fileNumber < 0 || e.offset < 0 || e.length < 0)
            break;
        auto size = blobSizes.find(e.fileNumber);
        if (size == blobSizes.end())
            size = blobSizes.emplace(e.fileNumber, fileSize(blobPath(e.fileNumber))).first;
        if (uint64_t(e.offset) + uint64_t(e.length) > size->second)
            break;
        good = at;
        auto it = mEntries.find(name);
        if (it == mEntries.end())
            mEntries.emplace(std::move(name), e);
        else if (it->second.version < e.version)
            it->second = e;
    }
    // The tail is cut off, so that the next store's record follows the last
    // whole one and is found at the next start.
    if (good < data.size())
        (void)!::truncate(indexPath().c_str(), static_cast<off_t>(good));
}

std::string Win32ResourceCache::blobPath(int fileNumber) const
{
    return mFolder + std::to_string(fileNumber) + ".data";
}

void Win32ResourceCache::appendRecord(std::vector<uint8_t>& out, const std::string& name,
                                      const ResourceIndexEntry& entry)
{
    writeI32(out, static_cast<int32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    writeI32(out, entry.version);
    writeI32(out, entry.fileNumber);
    writeI32(out, entry.offset);
    writeI32(out, entry.length);
}

bool Win32ResourceCache::makeRoom(const std::string& name, size_t size, int version)
{
    if (size > mLimits.entryBytes || name.size() > kMaxNameBytes)
        return false;
    const uint64_t record = 20 + name.size();
    auto fits = [&] {
        return mStoredBytes + size + record <= mLimits.totalBytes && mIndexBytes + record <= mLimits.indexBytes;
    };
    if (fits())
        return true;
    if (version < 0)
        return false;
    // Superseded contents are given back only by emptying, so a full cache
    // starts its downloads over rather than refusing them for good.
    clean();
    return fits();
}

bool Win32ResourceCache::putBytes(const std::string& name, const uint8_t* data, size_t size, int version)
{
    if (!mOnDisk)
        return false;
    auto it = mEntries.find(name);
    if (it != mEntries.end() && it->second.version >= version)
        return false;
    if (size >= kBlobLimit || !makeRoom(name, size, version))
        return false;

    int fileNumber = 0;
    uint64_t offset = 0;
    if (version >= 0) {
        for (fileNumber = 1;; ++fileNumber) {
            offset = fileSize(blobPath(fileNumber));
            if (offset + size < kBlobLimit)
                break;
        }
    } else {
        offset = fileSize(blobPath(0));
        if (offset + size >= kBlobLimit)
            return false;
    }

    // The index must never point at bytes that were not written: a store
    // whose blob or record did not land whole is cut back off both files
    // and leaves the entry as it was. This process holds the folder, so the
    // length before an append is where the append landed.
    std::string error;
    uint64_t blobLength = 0;
    if (!QXFileWriter::appendWhole(blobPath(fileNumber), data, size, error, &blobLength))
        return false;
    if (blobLength + size >= kBlobLimit) {
        (void)!::truncate(blobPath(fileNumber).c_str(), static_cast<off_t>(blobLength));
        return false;
    }
    offset = blobLength;

    ResourceIndexEntry entry;
    entry.version = version < 0 ? 0 : version;
    entry.fileNumber = fileNumber;
    entry.offset = static_cast<int32_t>(offset);
    entry.length = static_cast<int32_t>(size);
    std::vector<uint8_t> record;
    appendRecord(record, name, entry);
    if (!QXFileWriter::appendWhole(indexPath(), record.data(), record.size(), error)) {
        (void)!::truncate(blobPath(fileNumber).c_str(), static_cast<off_t>(blobLength));
        return false;
    }
    mEntries[name] = entry;
    mStoredBytes += size + record.size();
    mIndexBytes += record.size();
    return true;
}

const ResourceIndexEntry* Win32ResourceCache::find(const std::string& name, int minVersion) const
{
    auto it = mEntries.find(name);
    if (it == mEntries.end() || it->second.version < minVersion)
        return nullptr;
    return &it->second;
}

bool Win32ResourceCache::fitsInBlob(const ResourceIndexEntry& e) const
{
    return uint64_t(e.offset) + uint64_t(e.length) <= fileSize(blobPath(e.fileNumber));
}

bool Win32ResourceCache::readEntry(const ResourceIndexEntry& e, uint8_t* dest) const
{
    File f = openFile(blobPath(e.fileNumber), "rb");
    if (!f)
        return false;
    // The index may be older than a blob someone truncated: never hand out
    // bytes the file does not hold.
    if (!fitsInBlob(e))
        return false;
    if (std::fseek(f.get(), e.offset, SEEK_SET) != 0)
        return false;
    return e.length == 0 || std::fread(dest, 1, size_t(e.length), f.get()) == size_t(e.length);
}

bool Win32ResourceCache::getBytes(const std::string& name, int minVersion, std::vector<uint8_t>& out) const
{
    // A damaged length must not size the buffer: check it against the blob
    // before allocating.
    const ResourceIndexEntry* e = find(name, minVersion);
    if (!e || !fitsInBlob(*e))
        return false;
    out.resize(size_t(e->length));
    if (!readEntry(*e, out.data())) {
        out.clear();
        return false;
    }
    return true;
}

void Win32ResourceCache::put(const std::string& name, const QXByteArray& bytes, int version)
{
    // An empty array is stored too (a script may push one): its entry has
    // length 0 and reads back as an empty array.
    if (bytes.getLength() != 0 && !bytes.data())
        return;
    putBytes(name, bytes.data(), size_t(bytes.getLength()), version);
}

QXByteArray* Win32ResourceCache::get(const std::string& name, int minVersion)
{
    if (!mOnDisk)
        return nullptr;
    const ResourceIndexEntry* e = find(name, minVersion);
    if (!e || !fitsInBlob(*e))
        return nullptr;
    auto* bytes = new QXByteArray();
    if (!bytes->init(static_cast<uint32_t>(e->length)) || !readEntry(*e, bytes->data())) {
        delete bytes;
        return nullptr;
    }
    return bytes;
}

void Win32ResourceCache::clean()
{
    if (!mOnDisk)
        return;
    // The index is replaced before any blob goes: a kill in between leaves
    // an index of pushed entries beside blobs nothing names any more, never
    // an index naming blobs that are gone (which would end the next start's
    // walk before the pushed entries behind them).
    std::vector<uint8_t> index;
    for (const auto& [name, entry] : mEntries)
        if (entry.fileNumber == 0)
            appendRecord(index, name, entry);
    std::string error;
    if (!QXFileWriter::replace(indexPath(), index.data(), index.size(), error)) {
        std::printf("IO_ERROR: %s\n", error.c_str());
        return;
    }
    for (int n = 1; std::remove(blobPath(n).c_str()) == 0; ++n) {
    }
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if (it->second.fileNumber != 0)
            it = mEntries.erase(it);
        else
            ++it;
    }
    mStoredBytes = measureFiles();
    mIndexBytes = fileSize(indexPath());
}
