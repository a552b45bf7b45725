/*
 * Reads whole files into memory under a size cap and passes replacement on to QXFileWriter. A read
 * tells a missing file apart from other failures, and a missing file leaves error untouched. After
 * a failed read, bytes may hold part of the file.
 */
#include "server/db/DBFile.h"

#include "core/QXFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it has to run before close() or another call that may overwrite it.
std::string describe(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

DBFile::ReadStatus DBFile::readAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                                   size_t maxBytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadStatus::Missing;
        error = describe("cannot open", path);
        return ReadStatus::Failed;
    }
    struct stat st {};
    // The reported size serves only an early refusal and one reservation; the loop checks the cap
    // again, since a file can grow or report size 0.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > maxBytes) {
            error = path + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            ::close(fd);
            return ReadStatus::Failed;
        }
        bytes.reserve(static_cast<size_t>(st.st_size));
    }
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = describe("cannot read", path);
            ::close(fd);
            return ReadStatus::Failed;
        }
        // bytes never holds more than maxBytes, so the subtraction cannot wrap: with a cap of
        // 100000 and 65536 held, a read of 34465 fails.
        if (static_cast<size_t>(n) > maxBytes - bytes.size()) {
            error = path + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            ::close(fd);
            return ReadStatus::Failed;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool DBFile::replace(const std::string& path, const std::string& tempPath, const std::vector<uint8_t>& bytes,
                     std::string& error)
{
    return QXFileWriter::replace(path, tempPath, bytes, error);
}
