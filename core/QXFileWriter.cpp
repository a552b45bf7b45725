#include "core/QXFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Temporaries of one target at the same time: one per copy of the game
// saving it, plus any a kill left behind until the folder is swept.
constexpr int kTemporarySlots = 64;
// As the system itself gives up on a chain of links.
constexpr int kMaxLinkHops = 40;
// Another writer holds a folder's exclusive lock only to sweep it, which
// takes milliseconds; waiting longer means someone else holds the folder.
constexpr int kLockWaitMs = 2000;

const char kTempPrefix[] = ".qxw-";
const char kTempSuffix[] = ".tmp";
// Left in a folder by a writer that found a temporary name taken while
// others were at work there: the next writer alone in the folder sweeps it.
const char kSweepMark[] = ".qxw-sweep.tmp";

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary's name comes from a hash of the target's, so that it has one
// length whatever the target's name is (a name of 255 bytes has no room for
// anything added to it) and a later save of the target finds a temporary a
// kill left: a taken name is the sign that the folder wants sweeping.
std::string slotName(const std::string& name, int slot)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s%016llx-%d%s", kTempPrefix, static_cast<unsigned long long>(hash), slot,
                  kTempSuffix);
    return text;
}

std::string beside(const std::string& path, const std::string& name)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// Follows a link at the end of the path, and a chain of them, to the file
// it names: that file is the one replaced, so the link stays a link. A name
// that does not exist (yet) is the target as it stands.
bool resolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hop == kMaxLinkHops) {
            errno = ELOOP;
            return false;
        }
        std::string link(st.st_size > 0 ? size_t(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), &link[0], link.size());
        if (n < 0)
            return false;
        if (size_t(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(n));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        target = link[0] == '/' ? link : beside(target, link);
    }
}

void sleepOneMillisecond()
{
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

// A shared lock on the folder, waiting a bounded time for a sweeper to
// finish. False only when someone holds the folder longer than any sweep
// takes; a file system without locks on folders is written without one.
bool lockShared(int fd)
{
    for (int waited = 0; waited <= kLockWaitMs; ++waited) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        sleepOneMillisecond();
    }
    errno = EWOULDBLOCK;
    return false;
}

// Removes every temporary of the writer in the folder. Only called under the
// folder's exclusive lock: no writer of any process has a temporary open
// there, so each one found is what a killed save left.
void sweep(int folderFd)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (QXFileWriter::isTemporaryName(entry->d_name))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale)
        ::unlinkat(folderFd, name.c_str(), 0);
    // Last: a sweep cut short by a kill is done again by the next writer.
    ::unlinkat(folderFd, kSweepMark, 0);
}

void markForSweep(int folderFd)
{
    const int fd = ::openat(folderFd, kSweepMark, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

QXFileWriter::~QXFileWriter()
{
    discard();
}

std::string QXFileWriter::temporaryPath(const std::string& path)
{
    return beside(path, slotName(nameOf(path), 0));
}

bool QXFileWriter::isTemporaryName(const std::string& name)
{
    const size_t prefix = sizeof kTempPrefix - 1;
    const size_t suffix = sizeof kTempSuffix - 1;
    if (name.size() < prefix + 16 + 2 + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
        return false;
    size_t at = prefix;
    for (; at < prefix + 16; ++at) {
        const char c = name[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    if (name[at++] != '-')
        return false;
    const size_t digits = name.size() - suffix - at;
    if (digits < 1 || digits > 2)
        return false;
    for (; at < name.size() - suffix; ++at) {
        if (name[at] < '0' || name[at] > '9')
            return false;
    }
    return true;
}

bool QXFileWriter::writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that took nothing without an error is a full disk.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool QXFileWriter::writeTemp(const std::string& path, const std::string& temp, const void* data, size_t size)
{
    // Failures name the target: the temporary is the writer's own business.
    // O_NOFOLLOW: a link planted at the temporary's name must not redirect
    // the bytes into another file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        mError = describe("cannot write", path, errno);
        return false;
    }
    // A replaced file keeps the permissions it had.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)!::fchmod(fd, old.st_mode & 07777);
    return writeOpenTemp(path, fd, AT_FDCWD, temp, data, size);
}

void QXFileWriter::syncFolderOf(const std::string& path)
{
    // The data are safe once renamed; a folder that cannot be synced only
    // risks the rename on power loss, so it does not fail the save.
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool QXFileWriter::openFolder(const std::string& path, const std::string& folderPath, const std::string& name,
                              size_t& index)
{
    for (index = 0; index < mFolders.size(); ++index) {
        if (mFolders[index].path == folderPath)
            return true;
    }
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        mError = describe("cannot write", path, errno);
        return false;
    }
    // Exclusive without waiting: granted, no writer of any process has a
    // temporary here, so a temporary at this target's first name is a
    // killed save's, as is every one when a writer marked the folder, and
    // the folder is swept now. Then shared for as long as this writer has
    // temporaries here. The change of lock is not atomic, which is harmless
    // before the first temporary exists.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        if (::fstatat(fd, kSweepMark, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            ::fstatat(fd, slotName(name, 0).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            sweep(fd);
    }
    if (!lockShared(fd)) {
        mError = "cannot write " + path + ": another process holds its folder locked";
        ::close(fd);
        return false;
    }
    mFolders.push_back(Folder{folderPath, fd, false});
    index = mFolders.size() - 1;
    return true;
}

bool QXFileWriter::makeTemp(const Staged& staged, int& fd, std::string& temp)
{
    Folder& folder = mFolders[staged.folder];
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        temp = slotName(staged.name, slot);
        do {
            fd = ::openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return true;
        if (errno != EEXIST) {
            mError = describe("cannot write", staged.path, errno);
            return false;
        }
        // A later writer alone here cannot tell which of this target's
        // names a kill left, so it is told to look at all of them.
        if (!folder.sawTaken)
            markForSweep(folder.fd);
        folder.sawTaken = true;
    }
    mError = "cannot write " + staged.path + ": every temporary name beside it is taken";
    return false;
}

bool QXFileWriter::writeOpenTemp(const std::string& path, int fd, int folderFd, const std::string& name,
                                 const void* data, size_t size)
{
    const char* failed = nullptr;
    if (!writeAll(fd, data, size))
        failed = "cannot write";
    else if (::fsync(fd) != 0)
        failed = "cannot flush";
    const int reason = errno;
    if (::close(fd) != 0 && !failed) {
        mError = describe("cannot close", path, errno);
        ::unlinkat(folderFd, name.c_str(), 0);
        return false;
    }
    if (failed) {
        mError = describe(failed, path, reason);
        ::unlinkat(folderFd, name.c_str(), 0);
        return false;
    }
    return true;
}

bool QXFileWriter::stage(const std::string& path, const void* data, size_t size)
{
    if (path.empty()) {
        mError = "cannot write a file without a name";
        return false;
    }
    if (size > 0 && !data) {
        mError = "cannot write " + path + ": no bytes";
        return false;
    }
    Staged staged;
    staged.path = path;
    if (!resolveLinks(path, staged.target)) {
        mError = describe("cannot write", path, errno);
        return false;
    }
    staged.name = nameOf(staged.target);
    if (staged.name.empty() || staged.name == "." || staged.name == "..") {
        mError = describe("cannot write", path, EISDIR);
        return false;
    }
    for (const Staged& other : mStaged) {
        if (other.target == staged.target) {
            mError = "cannot write " + path + " twice in one set";
            return false;
        }
    }
    if (!openFolder(path, folderOf(staged.target), staged.name, staged.folder))
        return false;
    const int folderFd = mFolders[staged.folder].fd;

    // A folder in the target's place would fail the rename only after other
    // files of the set were renamed: refused here, before any. A file the
    // process may not write is refused as a plain open for writing would
    // refuse it, though the folder would let the rename through.
    struct stat old {};
    const bool exists = ::fstatat(folderFd, staged.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        mError = describe("cannot write", path, EISDIR);
        return false;
    }
    if (exists && ::faccessat(folderFd, staged.name.c_str(), W_OK, AT_EACCESS) != 0) {
        mError = describe("cannot write", path, errno);
        return false;
    }

    int fd = -1;
    if (!makeTemp(staged, fd, staged.temp))
        return false;
    // A replaced file keeps the permissions it had.
    if (exists && S_ISREG(old.st_mode))
        (void)!::fchmod(fd, old.st_mode & 07777);
    if (!writeOpenTemp(path, fd, folderFd, staged.temp, data, size))
        return false;
    mStaged.push_back(std::move(staged));
    return true;
}

bool QXFileWriter::commit()
{
    bool ok = true;
    size_t i = 0;
    std::vector<bool> renamedIn(mFolders.size(), false);
    for (; i < mStaged.size(); ++i) {
        const Staged& s = mStaged[i];
        const int fd = mFolders[s.folder].fd;
        if (::renameat(fd, s.temp.c_str(), fd, s.name.c_str()) != 0) {
            mError = describe("cannot rename over", s.path, errno);
            ok = false;
            break;
        }
        renamedIn[s.folder] = true;
    }
    // Folders synced once each, after all renames.
    for (size_t f = 0; f < mFolders.size(); ++f) {
        if (renamedIn[f])
            ::fsync(mFolders[f].fd);
    }
    for (; i < mStaged.size(); ++i)
        ::unlinkat(mFolders[mStaged[i].folder].fd, mStaged[i].temp.c_str(), 0);
    mStaged.clear();
    release();
    return ok;
}

void QXFileWriter::discard()
{
    for (const Staged& staged : mStaged)
        ::unlinkat(mFolders[staged.folder].fd, staged.temp.c_str(), 0);
    mStaged.clear();
    release();
}

void QXFileWriter::release()
{
    for (Folder& folder : mFolders) {
        // This writer has no temporary left here. When a name was taken (by
        // a live writer, or left by a kill) or another writer marked the
        // folder, it is swept now if no writer is at work here any more;
        // otherwise the next writer alone here does it.
        if (::flock(folder.fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat st {};
            if (folder.sawTaken || ::fstatat(folder.fd, kSweepMark, &st, AT_SYMLINK_NOFOLLOW) == 0)
                sweep(folder.fd);
        }
        ::close(folder.fd);
    }
    mFolders.clear();
}

bool QXFileWriter::replace(const std::string& path, const void* data, size_t size, std::string& error)
{
    QXFileWriter writer;
    const bool ok = writer.stage(path, data, size) && writer.commit();
    if (!ok)
        error = writer.error();
    return ok;
}

bool QXFileWriter::replace(const std::string& path, const std::string& tempPath, const std::vector<uint8_t>& bytes,
                           std::string& error)
{
    QXFileWriter writer;
    if (!writer.writeTemp(path, tempPath, bytes.data(), bytes.size())) {
        error = writer.error();
        return false;
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = describe("cannot rename over", path, errno);
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool QXFileWriter::appendWhole(int fd, const void* data, size_t size, int64_t* oldLength)
{
    if (oldLength)
        *oldLength = -1;
    // The length before this append, taken now: another writer of the same
    // file (an outside tool, a second process) may have added to it.
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (writeAll(fd, data, size))
        return true;
    // The caller reports why the write failed, not how the cut went.
    const int reason = errno;
    if (known && ::ftruncate(fd, info.st_size) == 0 && oldLength)
        *oldLength = static_cast<int64_t>(info.st_size);
    errno = reason;
    return false;
}

bool QXFileWriter::appendWhole(const std::string& path, const void* data, size_t size, std::string& error,
                               uint64_t* oldLength)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = describe("cannot open", path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = describe("cannot append to", path, errno);
        ::close(fd);
        return false;
    }
    const off_t end = info.st_size;
    if (oldLength)
        *oldLength = static_cast<uint64_t>(end);
    // No flush per record: a kill leaves the written bytes to the system,
    // and a tail a power loss tore is found by the reader's checks.
    bool ok = writeAll(fd, data, size);
    const int reason = errno;
    if (!ok) {
        // A store that did not land whole leaves no trace behind it.
        (void)!::ftruncate(fd, end);
        error = describe("cannot append to", path, reason);
    }
    if (::close(fd) != 0 && ok) {
        error = describe("cannot close", path, errno);
        (void)!::truncate(path.c_str(), end);
        ok = false;
    }
    return ok;
}
