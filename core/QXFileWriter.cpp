#include "core/QXFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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

}  // namespace

QXFileWriter::~QXFileWriter()
{
    discard();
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
    const char* failed = nullptr;
    if (!writeAll(fd, data, size))
        failed = "cannot write";
    else if (::fsync(fd) != 0)
        failed = "cannot flush";
    const int reason = errno;
    if (::close(fd) != 0 && !failed) {
        mError = describe("cannot close", path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (failed) {
        mError = describe(failed, path, reason);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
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
    // A folder in the target's place would fail the rename only after
    // other files of the set were renamed: refused here, before any.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        mError = describe("cannot write", path, EISDIR);
        return false;
    }
    Staged staged{path, temporaryPath(path)};
    for (const Staged& other : mStaged) {
        if (other.path == path) {
            mError = "cannot write " + path + " twice in one set";
            return false;
        }
    }
    if (!writeTemp(path, staged.temp, data, size))
        return false;
    mStaged.push_back(std::move(staged));
    return true;
}

bool QXFileWriter::commit()
{
    bool ok = true;
    size_t i = 0;
    for (; i < mStaged.size(); ++i) {
        if (::rename(mStaged[i].temp.c_str(), mStaged[i].path.c_str()) != 0) {
            mError = describe("cannot rename over", mStaged[i].path, errno);
            ok = false;
            break;
        }
    }
    // Folders synced once each, after all renames.
    std::vector<std::string> folders;
    for (size_t k = 0; k < i; ++k) {
        std::string folder = folderOf(mStaged[k].path);
        bool seen = false;
        for (const std::string& f : folders)
            seen = seen || f == folder;
        if (!seen) {
            syncFolderOf(mStaged[k].path);
            folders.push_back(std::move(folder));
        }
    }
    for (; i < mStaged.size(); ++i)
        ::unlink(mStaged[i].temp.c_str());
    mStaged.clear();
    return ok;
}

void QXFileWriter::discard()
{
    for (const Staged& staged : mStaged)
        ::unlink(staged.temp.c_str());
    mStaged.clear();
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
    writer.mStaged.push_back(Staged{path, tempPath});
    if (!writer.commit()) {
        error = writer.error();
        return false;
    }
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
    if (known && ::ftruncate(fd, info.st_size) == 0 && oldLength)
        *oldLength = static_cast<int64_t>(info.st_size);
    return false;
}

bool QXFileWriter::appendWhole(const std::string& path, const void* data, size_t size, std::string& error,
                               uint64_t* oldLength)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = describe("cannot open", path, errno);
        return false;
    }
    // The end is taken once and written at explicitly, so that the length
    // to cut back to is the one this append started from.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        error = describe("cannot seek in", path, errno);
        ::close(fd);
        return false;
    }
    if (oldLength)
        *oldLength = static_cast<uint64_t>(end);
    // No flush per record: a kill leaves the written bytes to the system,
    // and a tail a power loss tore is found by the reader's checks.
    bool ok = ::lseek(fd, end, SEEK_SET) == end && writeAll(fd, data, size);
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
