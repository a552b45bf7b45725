/*
 * Runs a callable in a forked process where saving can be made to fail or be cut off, and compares
 * or resets the folder it saved into. One path forks, arms a fault through a size limit or through
 * the two flags read by the fsync and close wrappers, then collects the child's output and exit
 * code through a pipe. The other path forks endless loops, kills them on a schedule and reaps
 * them. Because faults are armed after the fork, the parent keeps working file calls and can
 * inspect the results.
 */
#include "FileFaults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Set in the child only, before the save runs.
bool gFailSync = false;
bool gFailClose = false;

}  // namespace

// The test binary is linked with --wrap=fsync and --wrap=close, so the
// engine's own calls come here (the C library's internal ones do not).
extern "C" int __real_fsync(int fd);
extern "C" int __real_close(int fd);

extern "C" int __wrap_fsync(int fd)
{
    if (gFailSync) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_close(int fd)
{
    // The descriptor is closed either way, as a file system that reports a
    // late write error at close does.
    bool written = false;
    // The descriptor must be examined before the real close, since afterwards it can no longer be
    // queried. Pipes, directories and files opened for reading only still close normally.
    struct stat st {};
    if (gFailClose && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    }
    const int result = __real_close(fd);
    if (written) {
        errno = EIO;
        return -1;
    }
    return result;
}

namespace file_faults {

bool isTemporary(const std::string& name)
{
    auto endsWith = [&name](const char* tail) {
        const std::string t(tail);
        // The strict size test means a bare ".tmp" does not count, while "a.tmp" does: 5 > 4, and
        // the comparison starts at position 1.
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    // The shared writer's temporaries, and the database's own name for one.
    return endsWith(".tmp") || endsWith("_w.db");
}

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::FirstByte:
        return "first-byte";
    case Fault::Middle:
        return "middle";
    case Fault::Sync:
        return "fsync";
    case Fault::Close:
        return "close";
    }
    return "?";
}

ChildResult runWithFault(Fault fault, uint64_t sizeLimit, const std::function<bool()>& fn)
{
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0)
        return result;
    // Text still buffered at the fork would be copied into the child and then show up in the
    // captured output.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        __real_close(out[0]);
        __real_close(out[1]);
        // A write past the limit fails with EFBIG instead of killing.
        ::signal(SIGXFSZ, SIG_IGN);
        if (fault == Fault::FirstByte || fault == Fault::Middle) {
            struct rlimit limit {};
            // With a limit of 0 no regular file can take a byte; with 100, a write starting at
            // offset 90 gets 10 bytes in. The pipe on stdout is not subject to this limit.
            limit.rlim_cur = limit.rlim_max = fault == Fault::FirstByte ? 0 : sizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        gFailSync = fault == Fault::Sync;
        gFailClose = fault == Fault::Close;
        const bool ok = fn();
        // _exit does not flush stdio, so output still buffered here would be lost.
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    }
    // The parent has to drop its own write end, or the read loop would never see end of file.
    __real_close(out[1]);
    char chunk[4096];
    ssize_t n;
    // Draining comes before waitpid: a child that fills the pipe would block on its write and
    // never exit.
    while ((n = ::read(out[0], chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.output.append(chunk, static_cast<size_t>(n));
    }
    __real_close(out[0]);
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take as any child; the result then keeps
    // exited false and code -1.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    }
    return result;
}

void runAndKill(const std::function<void()>& loop, int64_t delayUs)
{
    runAndKillAll({loop}, {delayUs});
}

void runAndKillAll(const std::vector<std::function<void()>>& loops, const std::vector<int64_t>& delaysUs)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<int64_t, pid_t>> kills;
    for (size_t i = 0; i < loops.size(); ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, STDOUT_FILENO);
            for (;;)
                loops[i]();
        }
        if (pid > 0)
            kills.emplace_back(i < delaysUs.size() ? delaysUs[i] : 0, pid);
    }
    // Deadlines count from one shared start, so they must be met in ascending order. With delays
    // 30000 and 5000, unsorted kills would let the second child live to 30000.
    std::sort(kills.begin(), kills.end());
    for (const auto& [delayUs, pid] : kills) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(delayUs));
        ::kill(pid, SIGKILL);
    }
    // Reaping waits until every kill is sent, so that no wait delays a later deadline.
    for (const auto& kill : kills) {
        int status = 0;
        ::waitpid(kill.second, &status, 0);
    }
}

Snapshot snapshot(const std::string& folder, bool skipTemporaries)
{
    Snapshot files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        const std::string name = fs::relative(it->path(), folder).generic_string();
        if (skipTemporaries && isTemporary(name))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void restore(const std::string& folder, const Snapshot& files)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        fs::remove_all(entry.path(), error);
    for (const auto& [name, bytes] : files) {
        const fs::path path = fs::path(folder) / name;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

int killCount(int shortForm)
{
    const char* text = std::getenv("QX_DURABILITY_KILLS");
    const int n = text ? std::atoi(text) : 0;
    // Unset, non-numeric, zero and negative values all fall back to shortForm.
    return n > 0 ? n : shortForm;
}

int countLines(const std::string& text, const std::string& prefix)
{
    int count = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (text.compare(at, prefix.size(), prefix) == 0)
            ++count;
        if (end == std::string::npos)
            break;
        // A final newline adds no extra line: for "ab\nac\n" and prefix "a", at goes 0, 3, 6 and
        // the loop ends with 2.
        at = end + 1;
    }
    return count;
}

}  // namespace file_faults
