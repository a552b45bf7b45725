// Folders a test writes into, removed with everything in them afterwards.
#pragma once

#include <string>

// A fresh, empty folder of its own. Made with mkdtemp and named after the
// running test, so cases running in parallel (ctest starts each as its own
// process) never share one. Removed on destruction even when a test left it
// read-only inside.
class TempFolder {
public:
    // Inside the system's temporary folder.
    TempFolder();
    // Inside `parent`, made when missing. A relative parent gives a relative
    // path, as asset URLs expect; it is removed by its absolute path, so a
    // change of working directory does not matter.
    explicit TempFolder(const std::string& parent);
    // A parent in memory where the system has a memory folder, else the
    // system's temporary folder: for tests of code that syncs what it
    // writes (tens of milliseconds a sync on a busy disk), which would time
    // the disk, not the code.
    static std::string memoryParent();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // The folder, without a trailing '/'; empty when it could not be made
    // (the test has failed then).
    const std::string& path() const { return mPath; }
    // path() with a trailing '/', as URLs and cache folders expect.
    std::string folder() const { return mPath + "/"; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return folder() + name; }

private:
    std::string mPath;
    std::string mAbsolute;
};

// A temporary folder that is the working directory for its life: for code
// that writes under the current directory (the server's db/ and log/).
class TempWorkingFolder : public TempFolder {
public:
    TempWorkingFolder();
    explicit TempWorkingFolder(const std::string& parent);
    ~TempWorkingFolder();

private:
    std::string mPrevious;
};
