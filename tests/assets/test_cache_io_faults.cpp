// The resource cache's start under I/O errors: its reads of the folder and
// of the index go through hooks (the binary is linked with --wrap for each)
// that fail the chosen call while a test arms them.
#include "assets/Win32ResourceCache.h"

#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class Hook { None, Open, Read, Readdir, Fstatat };
Hook gFail = Hook::None;
int gErrno = EIO;

bool failing(Hook hook)
{
    if (gFail != hook)
        return false;
    errno = gErrno;
    return true;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buf, size_t count);
dirent* __real_readdir(DIR* dir);
int __real_fstatat(int dirFd, const char* path, struct stat* st, int flags);

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    // Only the index's: the folder's lock is opened the same way.
    const std::string name = path;
    if (name.size() >= 10 && name.compare(name.size() - 10, 10, "index.data") == 0 && failing(Hook::Open))
        return -1;
    return __real_open(path, flags, mode);
}

ssize_t __wrap_read(int fd, void* buf, size_t count)
{
    return failing(Hook::Read) ? -1 : __real_read(fd, buf, count);
}

dirent* __wrap_readdir(DIR* dir)
{
    return failing(Hook::Readdir) ? nullptr : __real_readdir(dir);
}

int __wrap_fstatat(int dirFd, const char* path, struct stat* st, int flags)
{
    return failing(Hook::Fstatat) ? -1 : __real_fstatat(dirFd, path, st, flags);
}
}

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string get(const Win32ResourceCache& cache, const std::string& name)
{
    std::vector<uint8_t> out;
    if (!cache.getBytes(name, 0, out))
        return "<none>";
    return std::string(out.begin(), out.end());
}

}  // namespace

// An I/O error at start is not damage: the start runs without the disk
// cache, says why in one line, and rewrites nothing, so the next start that
// reads the folder finds every entry (pushed ones included) as before.
TEST(CacheIoFaults, AStartThatCannotReadLosesNothing)
{
    struct Case {
        const char* what;
        Hook hook;
        int error;
        // What the line says failed.
        const char* failed;
        bool onDisk;
        std::vector<std::string> served;
    };
    const Case cases[] = {
        {"index read fails", Hook::Read, EIO, "reading index.data", false, {}},
        {"index open refused", Hook::Open, EACCES, "opening index.data", false, {}},
        {"folder listing fails", Hook::Readdir, EIO, "listing ", false, {}},
        {"a blob cannot be looked at", Hook::Fstatat, EIO, "reading ", false, {}},
        {"no fault", Hook::None, 0, "", true, {"a", "b", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir(TempFolder::memoryParent());
        const std::string folder = dir.folder() + "data/";
        {
            Win32ResourceCache cache;
            cache.init(folder);
            ASSERT_TRUE(cache.putBytes("p", reinterpret_cast<const uint8_t*>("pushed"), 6, -1));
            ASSERT_TRUE(cache.putBytes("a", reinterpret_cast<const uint8_t*>("alpha"), 5, 0));
            ASSERT_TRUE(cache.putBytes("b", reinterpret_cast<const uint8_t*>("beta"), 4, 1));
        }
        const std::string index = readAll(folder + "index.data");
        ASSERT_FALSE(index.empty());

        {
            testing::internal::CaptureStdout();
            Win32ResourceCache cache;
            gFail = c.hook;
            gErrno = c.error;
            cache.init(folder);
            gFail = Hook::None;
            const std::string said = testing::internal::GetCapturedStdout();
            EXPECT_EQ(cache.onDisk(), c.onDisk);
            std::vector<std::string> served;
            for (const char* name : {"a", "b", "p"})
                if (get(cache, name) != "<none>")
                    served.push_back(name);
            EXPECT_EQ(served, c.served);
            if (!c.onDisk) {
                EXPECT_NE(said.find("running without the disk cache"), std::string::npos) << said;
                EXPECT_NE(said.find(std::strerror(c.error)), std::string::npos) << said;
                const std::string failed = c.failed;
                const std::string named =
                    failed.substr(0, failed.find(' ') + 1) + folder + failed.substr(failed.find(' ') + 1);
                EXPECT_NE(said.find(named), std::string::npos) << said;
                // Nothing is stored or emptied while the folder is unread.
                EXPECT_FALSE(cache.putBytes("n", reinterpret_cast<const uint8_t*>("new"), 3, 0));
                cache.clean();
            }
            EXPECT_EQ(readAll(folder + "index.data"), index);
        }

        Win32ResourceCache next;
        next.init(folder);
        EXPECT_TRUE(next.onDisk());
        EXPECT_EQ(get(next, "p"), "pushed");
        EXPECT_EQ(get(next, "a"), "alpha");
        EXPECT_EQ(get(next, "b"), "beta");
    }
}
