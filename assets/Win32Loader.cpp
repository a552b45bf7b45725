#include "assets/Win32Loader.h"

#include "assets/AssetKind.h"
#include "assets/QXAssets.h"
#include "assets/QXResourceCache.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "platform/win32/QXPlatform.h"
#include "win32/Io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

HttpDownload::Settings Win32Loader::httpSettings;
std::string Win32Loader::errorLinePrefix;
size_t Win32Loader::documentBodyBytes = size_t(16) << 20;

HttpDownload::Settings Win32Loader::settingsFor(const std::string& url)
{
    HttpDownload::Settings settings = httpSettings;
    const std::string ext = QXUtils::getPostfix(url);
    if (AssetKind::isText(ext) || AssetKind::isDocument(ext))
        settings.maxBodyBytes = std::min(settings.maxBodyBytes, documentBodyBytes);
    // The queue keeps what arrives: its bound holds the bodies on their way
    // and the files it keeps as one total.
    if (QXAssets::instance)
        settings.maxDecodedBytes = std::min(settings.maxDecodedBytes, QXAssets::instance->limits.keptBytes);
    return settings;
}

namespace {

// Urls are UTF-8; file names on disk and the console are in the system
// code page. Without a platform (tools, tests of the queue alone) the text
// is used as it is.
std::string systemText(const std::string& text)
{
    QXPlatform* platform = QXPlatform::instance;
    if (!platform || text.empty())
        return text;
    const char* converted = platform->convert(text.c_str(), true);
    return converted ? std::string(converted) : std::string();
}

void printIoError(const std::string& url)
{
    std::printf("IO_ERROR: %s\n", systemText(url).c_str());
    std::fflush(stdout);
}

}  // namespace

void Win32Loader::load(const std::string& url, const std::string& baseUrl, int version)
{
    // One transfer at a time: the worker writes into this loader until it finishes.
    if (mDownload.running()) {
        printIoError(url);
        return;
    }
    mFullUrl = !url.empty() && url[0] == '/' ? baseUrl + url : url;
    mUrl = url;
    mVersion = version;

    if (QXAssets::RES_CACHE && version >= 0 && QXResourceCache::instance) {
        if (QXByteArray* cached = QXResourceCache::instance->get(url, version)) {
            cached->resUrl = mUrl;
            dispatchComplete(std::unique_ptr<QXByteArray>(cached));
            return;
        }
    }

    if (mFullUrl.compare(0, 4, "http") == 0) {
        mSettings = settingsFor(mUrl);
        mDownload.start(mFullUrl, mSettings);
        if (QXScheduler* scheduler = QXScheduler::instance())
            scheduler->addAnimatable(this);
        return;
    }
    readLocalFile();
}

std::string Win32Loader::localFileName(const std::string& url)
{
    // Content written on Windows names local files with backslashes.
    return Win32Shim_NativePath(systemText(url).c_str());
}

void Win32Loader::readLocalFile()
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(localFileName(mFullUrl).c_str(), "rb"), &std::fclose);
    long size = -1;
    if (file && std::fseek(file.get(), 0, SEEK_END) == 0)
        size = std::ftell(file.get());
    auto bytes = std::make_unique<QXByteArray>();
    bool ok = size >= 0 && uint64_t(size) <= QXByteArray::kMaxSize && bytes->init(uint32_t(size)) &&
              std::fseek(file.get(), 0, SEEK_SET) == 0 &&
              (size == 0 || std::fread(bytes->data(), 1, size_t(size), file.get()) == size_t(size));
    file.reset();
    if (!ok) {
        printIoError(mUrl);
        dispatchError(mUrl);
        return;
    }
    bytes->resUrl = mUrl;
    dispatchComplete(std::move(bytes));
}

void Win32Loader::advance(float ms)
{
    if (!mDownload.running() || !mDownload.finished())
        return;
    finishDownload();
}

void Win32Loader::finishDownload()
{
    HttpDownload::Outcome outcome = mDownload.take();
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);

    if (outcome.ok) {
        auto bytes = std::make_unique<QXByteArray>();
        if (bytes->init(static_cast<uint32_t>(outcome.body.size()))) {
            std::copy(outcome.body.begin(), outcome.body.end(), bytes->data());
            bytes->resUrl = mUrl;
            // What the codings made past the ratio is granted from one
            // allowance all kept files share, answer by answer: a file that
            // needed it is fetched again next run rather than served from
            // the disk, where no ratio would hold it.
            const uint64_t ratio = std::max<uint64_t>(mSettings.inflateRatio, 1);
            const uint64_t earned = outcome.received > UINT64_MAX / ratio ? UINT64_MAX : outcome.received * ratio;
            const uint64_t beyondRatio = outcome.body.size() > earned ? outcome.body.size() - earned : 0;
            if (QXAssets::RES_CACHE && mVersion >= 0 && QXResourceCache::instance && beyondRatio == 0)
                QXResourceCache::instance->put(mUrl, *bytes, mVersion);
            dispatchComplete(std::move(bytes), beyondRatio);
            return;
        }
    }
    // Refused by what is held now: another attempt would be too, and the
    // line says which total.
    if (outcome.refused) {
        std::printf("IO_ERROR: %s (%s)\n", systemText(mUrl).c_str(), outcome.error.c_str());
        std::fflush(stdout);
        dispatchError(mUrl);
        return;
    }

    // A failed attempt goes back to the asset queue for another try while it
    // has tries left; the last one reports. Only a download that never had
    // room for a body prints the line: a response that announced its length
    // already showed the server answered, even when no byte of it came.
    if (QXAssets::instance && QXAssets::instance->retryFailedRequest(mUrl, this))
        return;
    if (!outcome.bodyStarted && !outcome.lengthAnnounced) {
        const std::string& prefix = errorLinePrefix;
        bool shorten = !prefix.empty() && mUrl.compare(0, prefix.size(), prefix) == 0;
        printIoError(shorten ? mUrl.substr(prefix.size()) : mUrl);
    }
    dispatchError(mUrl);
}
