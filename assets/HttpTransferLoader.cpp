/*
 * Looks for the transfer module at most once per loader and keeps the result, whether an entry
 * table or a failure with its reason. One mutex guards that state, and api() holds it during the
 * whole search, so threads asking meanwhile wait for the outcome instead of starting a second
 * search.
 */
#include "assets/HttpTransferLoader.h"

#include <cstdio>

#include "core/QXModuleFile.h"

std::vector<std::string> HttpTransferLoader::defaultPaths()
{
#ifdef QX_HTTP_TRANSFER_MODULE
    return QXModuleFile::searchPaths(kFileName, QX_HTTP_TRANSFER_MODULE);
#else
    return QXModuleFile::searchPaths(kFileName, nullptr);
#endif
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
        // A failed search counts as tried too: later calls return null without searching or
        // warning again.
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
    const QXHttpTransferApi* api = nullptr;
    std::string why;
    QXModuleFile::findEntry(
        mPaths, kQXHttpTransferEntryName,
        [&api](void* entry) {
            const QXHttpTransferApi* offered = reinterpret_cast<QXHttpTransferEntry>(entry)();
            if (!offered || offered->version != kQXHttpTransferApiVersion || !offered->perform)
                return false;
            api = offered;
            return true;
        },
        "not an HTTP transfer module of this build", why);
    if (api)
        return api;
    // Written without locking because api() already holds mMutex here, and a std::mutex must not
    // be locked twice by one thread.
    mWhy = why;
    std::fprintf(stderr, "warning: HTTP downloads are unavailable (%s)\n", why.c_str());
    std::fflush(stderr);
    return nullptr;
}
