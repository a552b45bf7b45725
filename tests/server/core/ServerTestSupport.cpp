#include "ServerTestSupport.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

void removeTree(const std::string& path)
{
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << path;
}

} // namespace

ScopedTempDir::ScopedTempDir()
{
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        mPrevious = cwd;
    char pattern[] = "/tmp/qx_server_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    mPath = made;
    if (chdir(mPath.c_str()) != 0)
        ADD_FAILURE() << "chdir failed";
}

ScopedTempDir::~ScopedTempDir()
{
    if (!mPrevious.empty() && chdir(mPrevious.c_str()) != 0)
        ADD_FAILURE() << "chdir back failed";
    if (!mPath.empty())
        removeTree(mPath);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(path.substr(0, slash).c_str(), 0777);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

CapturedStream::CapturedStream(std::string path)
    : mPath(std::move(path)), mFile(std::fopen(mPath.c_str(), "a+"))
{
    if (!mFile)
        ADD_FAILURE() << "cannot open " << mPath;
}

CapturedStream::~CapturedStream()
{
    if (mFile)
        std::fclose(mFile);
}

std::string CapturedStream::text() const
{
    // fflush takes the stream's own lock, so it is safe beside a writer.
    std::fflush(mFile);
    return readFile(mPath);
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ManualClock::sleepMillis(int ms)
{
    mNow.fetch_add(static_cast<int64_t>(ms) * 1000, std::memory_order_acq_rel);
    // Real time must pass too, or the loop would starve the threads it
    // talks to.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}
