#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "assets/HttpTransferApi.h"

// Finds and loads the HTTP transfer module (libcurl) once, on the first
// download, from whichever thread asks first. The module is never unloaded:
// libcurl's global state and the TLS libraries' stay for the process.
class HttpTransferLoader {
public:
    // The module's file name, looked for next to the executable first.
    static constexpr const char* kFileName = "libqxhttp.so";

    explicit HttpTransferLoader(std::vector<std::string> paths) : mPaths(std::move(paths)) {}
    HttpTransferLoader(const HttpTransferLoader&) = delete;
    HttpTransferLoader& operator=(const HttpTransferLoader&) = delete;

    // Next to the executable, then where the build put it.
    static std::vector<std::string> defaultPaths();
    // The loader every download uses unless given another.
    static HttpTransferLoader& shared();

    // The module's entry points, or null (with one warning line on stderr,
    // and why() saying the reason) when no path holds a module of this
    // build. Tried once; safe from any thread.
    const QXHttpTransferApi* api();
    bool tried() const;
    // Why the module is unavailable; empty while it is not known to be.
    std::string why() const;

private:
    const QXHttpTransferApi* load();

    std::vector<std::string> mPaths;
    mutable std::mutex mMutex;
    bool mTried = false;
    const QXHttpTransferApi* mApi = nullptr;
    std::string mWhy;
};
