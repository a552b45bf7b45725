/*
 * Runs one HTTP transfer at a time on a worker thread of its own. start launches run, which
 * performs the transfer with libcurl, fills outcome_ and raises finished_ last; take joins the
 * worker and moves the outcome out. The header, write and progress callbacks run on the worker
 * inside curl_easy_perform, so they use outcome_ without a lock. The owner must leave outcome_
 * alone until the worker is done.
 */
#include "platform/win32/HttpDownload.h"

#include "core/QXUtils.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

void globalInit()
{
    // Downloads may start on several threads at once; the process-wide libcurl setup must run a
    // single time, before the first handle is made.
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, std::free, std::realloc, strdup, std::calloc);
    });
}

}  // namespace

HttpDownload::~HttpDownload()
{
    // Raised before the join, so onProgress can end the transfer early; otherwise the join would
    // last until the transfer finished or timed out.
    cancel_.store(true, std::memory_order_relaxed);
    if (worker_.joinable())
        worker_.join();
}

// An earlier worker must have been joined through take, since assigning over a joinable
// std::thread ends the program. The thread gets its own copies of url and settings.
void HttpDownload::start(const std::string& url, const Settings& settings)
{
    globalInit();
    finished_.store(false, std::memory_order_relaxed);
    cancel_.store(false, std::memory_order_relaxed);
    outcome_ = Outcome();
    worker_ = std::thread(&HttpDownload::run, this, url, settings);
}

HttpDownload::Outcome HttpDownload::take()
{
    // Called early, this blocks until the transfer ends. After the join nobody else touches
    // outcome_.
    if (worker_.joinable())
        worker_.join();
    finished_.store(false, std::memory_order_relaxed);
    return std::move(outcome_);
}

size_t HttpDownload::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* d = static_cast<HttpDownload*>(self);
    size_t n = size * count;
    // A usable Content-Length only reserves room; the body may still be
    // shorter (libcurl reports that) or come without one (chunked).
    static const char kLength[] = "content-length:";
    if (n > sizeof kLength - 1 && strncasecmp(data, kLength, sizeof kLength - 1) == 0) {
        // Header data has no terminating zero, so the value is copied before strtoll reads it:
        // "Content-Length: 1000" gives 1000, the leading space being skipped.
        std::string value(data + sizeof kLength - 1, n - (sizeof kLength - 1));
        char* end = nullptr;
        long long announced = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && announced > 0 && size_t(announced) <= d->maxBody_)
            d->outcome_.body.reserve(size_t(announced));
    }
    // Any count other than n would make libcurl abort the transfer.
    return n;
}

size_t HttpDownload::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* d = static_cast<HttpDownload*>(self);
    size_t n = size * count;
    // Error pages never reach here (FAILONERROR) and libcurl skips the body of
    // a redirect it follows; any other non-2xx body is refused, never kept.
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(d->handle_), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300)
        return 0;
    d->outcome_.bodyStarted = true;
    // Checked before the append, so the body never grows past maxBody_. Taking 0 bytes of a
    // non-empty chunk makes libcurl fail the transfer with a write error.
    if (d->outcome_.body.size() + n > d->maxBody_)
        return 0;
    d->outcome_.body.insert(d->outcome_.body.end(), data, data + n);
    return n;
}

// A non-zero answer tells libcurl to abort.
int HttpDownload::onProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<HttpDownload*>(self)->cancel_.load(std::memory_order_relaxed) ? 1 : 0;
}

void HttpDownload::run(std::string url, Settings settings)
{
    // Set before the transfer, as both onHeader and onWrite compare against it.
    maxBody_ = settings.maxBodyBytes;
    CURL* curl = curl_easy_init();
    handle_ = curl;
    if (!curl) {
        outcome_.error = "curl_easy_init failed";
        finished_.store(true, std::memory_order_release);
        return;
    }
    std::string encoded = QXUtils::encodeURI(url);
    curl_easy_setopt(curl, CURLOPT_URL, encoded.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    // Keeps libcurl from using signals for timeouts, which do not suit a worker thread.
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
    // The status belongs to the handle and must be read before the cleanup.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    handle_ = nullptr;

    outcome_.status = status;
    // A 2xx answer without content, such as 204, still counts as a failure and is reported as
    // "empty body".
    outcome_.ok = rc == CURLE_OK && status >= 200 && status < 300 && !outcome_.body.empty();
    if (rc != CURLE_OK)
        outcome_.error = curl_easy_strerror(rc);
    else if (!outcome_.ok)
        outcome_.error = outcome_.body.empty() ? "empty body" : "HTTP status " + std::to_string(status);
    // A transfer that broke off may have left part of a body; the caller gets none of it.
    if (!outcome_.ok) {
        outcome_.body.clear();
        outcome_.body.shrink_to_fit();
    }
    // Stored last and with release order, so a thread that reads true with acquire order also sees
    // the finished outcome_.
    finished_.store(true, std::memory_order_release);
}
