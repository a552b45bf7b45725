#include "assets/HttpDownload.h"

#include "core/QXUtils.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, std::free, std::realloc, strdup, std::calloc);
    });
}

}  // namespace

HttpDownload::~HttpDownload()
{
    mCancel.store(true, std::memory_order_relaxed);
    if (mWorker.joinable())
        mWorker.join();
}

void HttpDownload::start(const std::string& url, const Settings& settings)
{
    globalInit();
    if (mWorker.joinable()) {
        mCancel.store(true, std::memory_order_relaxed);
        mWorker.join();
    }
    mFinished.store(false, std::memory_order_relaxed);
    mCancel.store(false, std::memory_order_relaxed);
    mOutcome = Outcome();
    mWorker = std::thread(&HttpDownload::run, this, url, settings);
}

HttpDownload::Outcome HttpDownload::take()
{
    if (mWorker.joinable())
        mWorker.join();
    mFinished.store(false, std::memory_order_relaxed);
    return std::move(mOutcome);
}

size_t HttpDownload::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* d = static_cast<HttpDownload*>(self);
    size_t n = size * count;
    // A usable Content-Length only reserves room; the body may still be
    // shorter (libcurl reports that) or come without one (chunked).
    static const char kLength[] = "content-length:";
    if (n > sizeof kLength - 1 && strncasecmp(data, kLength, sizeof kLength - 1) == 0) {
        std::string value(data + sizeof kLength - 1, n - (sizeof kLength - 1));
        char* end = nullptr;
        long long announced = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && announced > 0 && size_t(announced) <= d->mMaxBody)
            d->mOutcome.body.reserve(size_t(announced));
    }
    return n;
}

size_t HttpDownload::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* d = static_cast<HttpDownload*>(self);
    size_t n = size * count;
    // Error pages never reach here (FAILONERROR) and libcurl skips the body of
    // a redirect it follows; any other non-2xx body is refused, never kept.
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(d->mHandle), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300)
        return 0;
    d->mOutcome.bodyStarted = true;
    if (d->mOutcome.body.size() + n > d->mMaxBody)
        return 0;
    d->mOutcome.body.insert(d->mOutcome.body.end(), data, data + n);
    return n;
}

int HttpDownload::onProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<HttpDownload*>(self)->mCancel.load(std::memory_order_relaxed) ? 1 : 0;
}

void HttpDownload::run(std::string url, Settings settings)
{
    mMaxBody = settings.maxBodyBytes;
    CURL* curl = curl_easy_init();
    mHandle = curl;
    if (!curl) {
        mOutcome.error = "curl_easy_init failed";
        mFinished.store(true, std::memory_order_release);
        return;
    }
    std::string encoded = QXUtils::encodeURI(url);
    curl_easy_setopt(curl, CURLOPT_URL, encoded.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 8L);
    // Asset URLs come from scripts and packs: only web schemes, redirects included.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpDownload::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpDownload::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    // The progress callback is what lets the owner's destructor stop a slow transfer.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpDownload::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    mHandle = nullptr;

    mOutcome.status = status;
    mOutcome.ok = rc == CURLE_OK && status >= 200 && status < 300 && !mOutcome.body.empty();
    if (rc != CURLE_OK)
        mOutcome.error = curl_easy_strerror(rc);
    else if (!mOutcome.ok)
        mOutcome.error = mOutcome.body.empty() ? "empty body" : "HTTP status " + std::to_string(status);
    if (!mOutcome.ok) {
        mOutcome.body.clear();
        mOutcome.body.shrink_to_fit();
    }
    mFinished.store(true, std::memory_order_release);
}
