#pragma once

#include <string>
#include <thread>

// Loads Mesa's GL driver on a helper thread while the main thread starts
// SDL's video and opens the window. The driver and the compiler library it
// links are most of the start's dynamic loading and relocation; loaded here,
// the GL context made later finds them in place and only counts a reference.
// Every Mesa driver name is one file (hard links), so loading one serves
// whichever the GL library picks. Main thread: start, finish; the helper
// only loads.
class GLDriverPreload {
public:
    GLDriverPreload() = default;
    GLDriverPreload(const GLDriverPreload&) = delete;
    GLDriverPreload& operator=(const GLDriverPreload&) = delete;
    ~GLDriverPreload();

    // The driver to load for this process's environment; empty when none
    // should be (see pathFor).
    static std::string driverPath();
    // The installed driver file, unless the environment sends the GL library
    // elsewhere: a drivers folder of its own (LIBGL_DRIVERS_PATH) or a GL
    // vendor other than Mesa (__GLX_VENDOR_LIBRARY_NAME), where loading
    // Mesa's would be work and memory for nothing. Null values are unset.
    static std::string pathFor(const char* installed, const char* driversFolder, const char* vendor);

    // Starts loading the file; nothing for an empty path.
    void start(const std::string& path);
    // Waits for the load to end and lets go of this handle on it: a driver
    // the GL library uses stays loaded under its own. Answers whether the
    // file was loaded.
    bool finish();

private:
    std::thread mThread;
    // Written by the helper, read once it has been joined.
    void* mHandle = nullptr;
};
