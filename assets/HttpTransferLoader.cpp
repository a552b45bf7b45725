#include "assets/HttpTransferLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string executableDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    std::string executable(path, static_cast<std::size_t>(length));
    std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

}  // namespace

std::vector<std::string> HttpTransferLoader::defaultPaths()
{
    std::vector<std::string> paths;
    std::string directory = executableDirectory();
    if (!directory.empty())
        paths.push_back(directory + "/" + kFileName);
#ifdef QX_HTTP_TRANSFER_MODULE
    // Programs built in other folders of the build tree (tests, benchmarks).
    if (std::find(paths.begin(), paths.end(), QX_HTTP_TRANSFER_MODULE) == paths.end())
        paths.push_back(QX_HTTP_TRANSFER_MODULE);
#endif
    return paths;
}

HttpTransferLoader& HttpTransferLoader::shared()
{
    // Never destroyed: a download thread may still ask while statics go.
    static HttpTransferLoader* loader = new HttpTransferLoader(defaultPaths());
    return *loader;
}

const QXHttpTransferApi* HttpTransferLoader::api()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTried) {
        mTried = true;
        mApi = load();
    }
    return mApi;
}

bool HttpTransferLoader::tried() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTried;
}

std::string HttpTransferLoader::why() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWhy;
}

const QXHttpTransferApi* HttpTransferLoader::load()
{
    std::string why = "no path to look in";
    for (const std::string& path : mPaths) {
        // Never closed: libcurl and the TLS libraries keep global state.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* error = dlerror();
            why = error ? error : path + ": cannot be loaded";
            continue;
        }
        auto entry = reinterpret_cast<QXHttpTransferEntry>(dlsym(handle, kQXHttpTransferEntryName));
        const QXHttpTransferApi* api = entry ? entry() : nullptr;
        if (api && api->version == kQXHttpTransferApiVersion && api->perform)
            return api;
        why = path + ": not an HTTP transfer module of this build";
    }
    mWhy = why;
    std::fprintf(stderr, "warning: HTTP downloads are unavailable (%s)\n", why.c_str());
    std::fflush(stderr);
    return nullptr;
}
