#include "assets/Win32ResourceCache.h"

#include "core/QXByteArray.h"
#include "core/QXFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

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
    // A start that cannot read the folder or its index (an I/O error, not
    // a missing file) cannot tell damage from what it failed to see:
    // dropping or rewriting records then would lose entries for good, so it
    // runs without the disk cache and leaves every file as it is.
    std::map<int32_t, uint64_t> blobs;
    std::string error;
    if (!listBlobs(blobs, error) || !readIndex(blobs, error)) {
        mEntries.clear();
        mOnDisk = false;
        mLock.unlock();
        std::printf("RES_CACHE: %s; running without the disk cache\n", error.c_str());
        std::fflush(stdout);
        return;
    }
    mStoredBytes = measureFiles(blobs);
    mIndexBytes = fileSize(indexPath());
}

bool Win32ResourceCache::listBlobs(std::map<int32_t, uint64_t>& blobs, std::string& error) const
{
    // Read from the folder, not walked from the numbers the index names: a
    // record naming blob 2,000,000,000 costs one lookup, not a stat of
    // every number below it.
    blobs.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(mFolder.c_str()), ::closedir);
    if (!dir) {
        error = "listing " + mFolder + ": " + std::strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno == 0)
                return true;
            error = "listing " + mFolder + ": " + std::strerror(errno);
            return false;
        }
        const std::string name = item->d_name;
        const size_t digits = name.size() - std::min(name.size(), sizeof ".data" - 1);
        if (digits == 0 || digits > 10 || name.compare(digits, std::string::npos, ".data") != 0)
            continue;
        // Only the names blobPath makes: decimal, no sign, no leading zero.
        if (name.find_first_not_of("0123456789") != digits || (name[0] == '0' && digits > 1))
            continue;
        const uint64_t number = std::stoull(name.substr(0, digits));
        if (number > uint64_t(INT32_MAX))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), item->d_name, &st, 0) != 0) {
            // Gone since the listing: missing, like any blob not listed.
            if (errno == ENOENT)
                continue;
            error = "reading " + mFolder + name + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        blobs[static_cast<int32_t>(number)] = static_cast<uint64_t>(st.st_size);
    }
}

uint64_t Win32ResourceCache::measureFiles(const std::map<int32_t, uint64_t>& blobs) const
{
    uint64_t total = fileSize(indexPath());
    for (const auto& [number, size] : blobs)
        total += size;
    return total;
}

bool Win32ResourceCache::readIndex(const std::map<int32_t, uint64_t>& blobs, std::string& error)
{
    const std::string path = indexPath();
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? true : fail("opening");
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail("reading");
    // The cache never grows its index past its bound, so a longer one is
    // read only as far (the rest is cut off below).
    const uint64_t onDisk = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> data(std::min<uint64_t>(onDisk, mLimits.indexBytes));
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("reading");
        if (n == 0)
            break;
        got += size_t(n);
    }
    // Shorter than its size said: another writer cut it meanwhile, which
    // the folder's lock rules out; take no chances and keep it as it is.
    if (got != data.size()) {
        errno = EIO;
        return fail("reading");
    }

    // Every length comes from the file. The first record that does not read
    // whole ends the walk (a store cut short by a kill or a full disk leaves
    // exactly such a tail). A whole record whose bytes its blob does not
    // hold (the blob is missing or shorter) is a miss for that record alone:
    // it is left out and the walk goes on.
    std::vector<uint8_t> kept;
    size_t at = 0;
    size_t dropped = 0;
    while (at < data.size()) {
        const size_t start = at;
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
        auto blob = blobs.find(e.fileNumber);
        if (blob == blobs.end() || uint64_t(e.offset) + uint64_t(e.length) > blob->second) {
            ++dropped;
            continue;
        }
        kept.insert(kept.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(at));
        auto it = mEntries.find(name);
        if (it == mEntries.end())
            mEntries.emplace(std::move(name), e);
        else if (it->second.version < e.version)
            it->second = e;
    }
    // The index is written again without what was left out, so that the
    // next store's record follows the last whole one and is found at the
    // next start. A write that fails leaves the old index as it was: the
    // same records are left out again next time.
    if (dropped == 0 && kept.size() == onDisk)
        return true;
    std::string writeError;
    if (!QXFileWriter::replace(indexPath(), kept.data(), kept.size(), writeError)) {
        std::printf("IO_ERROR: %s\n", writeError.c_str());
        std::fflush(stdout);
    }
    return true;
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
        // Only blobs that exist and are full are passed over: the walk is
        // as long as the folder holds such files.
        for (fileNumber = 1;; ++fileNumber) {
            offset = fileSize(blobPath(fileNumber));
            if (offset + size < kBlobLimit)
                break;
            if (fileNumber == INT32_MAX)
                return false;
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
    // Every numbered blob the folder holds goes, gaps or not: nothing names
    // them any more.
    std::map<int32_t, uint64_t> blobs;
    std::string listError;
    (void)listBlobs(blobs, listError);
    for (const auto& [number, size] : blobs) {
        if (number != 0)
            std::remove(blobPath(number).c_str());
    }
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if (it->second.fileNumber != 0)
            it = mEntries.erase(it);
        else
            ++it;
    }
    if (!listBlobs(blobs, listError))
        blobs.clear();
    mStoredBytes = measureFiles(blobs);
    mIndexBytes = fileSize(indexPath());
}
