// The HTTP transfer module: libcurl behind the plain interface of
// HttpTransferApi.h, loaded by the engine on its first download.

#include "assets/HttpTransferApi.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Transfer {
    const QXHttpTransferRequest* request;
    CURL* handle;
};

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, std::free, std::realloc, strdup, std::calloc);
    });
}

size_t onHeader(char* data, size_t size, size_t count, void* self)
{
    const auto* transfer = static_cast<const Transfer*>(self);
    return transfer->request->header(transfer->request->context, data, size * count);
}

size_t onWrite(char* data, size_t size, size_t count, void* self)
{
    const auto* transfer = static_cast<const Transfer*>(self);
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    return transfer->request->body(transfer->request->context, status, data, size * count);
}

int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<const Transfer*>(self);
    return transfer->request->cancelled(transfer->request->context) ? 1 : 0;
}

// Runs the transfer on a multi handle of its own, so that the wait for the
// server also watches the engine's wake descriptor: a cancel ends a transfer
// that nothing arrives for at once, not at the next progress call (about a
// second apart while the server is silent). Returns null when the transfer
// ran to an end (its code in rc), else why the multi interface failed.
const char* runTransfer(CURL* curl, const QXHttpTransferRequest* request, CURLcode& rc)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return "curl_multi_init failed";
    const char* failed = nullptr;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return "curl_multi_add_handle failed";
    }
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            failed = curl_multi_strerror(mc);
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                rc = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (request->cancelled(request->context)) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_waitfd wake{};
        wake.fd = request->wakeFd;
        wake.events = CURL_WAIT_POLLIN;
        const unsigned extra = request->wakeFd >= 0 ? 1 : 0;
        mc = curl_multi_poll(multi, extra ? &wake : nullptr, extra, 1000, nullptr);
        if (mc != CURLM_OK) {
            failed = curl_multi_strerror(mc);
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return failed;
}

void perform(const QXHttpTransferRequest* request, QXHttpTransferResult* result)
{
    result->completed = 0;
    result->status = 0;
    result->error[0] = '\0';
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::snprintf(result->error, sizeof result->error, "curl_easy_init failed");
        return;
    }
    Transfer transfer{request, curl};
    curl_easy_setopt(curl, CURLOPT_URL, request->url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request->connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request->totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The engine undoes the codings it asks for itself (it must see that a
    // compressed stream ended whole); the library leaves the bytes as they come.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 8L);
    // Asset URLs come from scripts and packs: only web schemes, redirects included.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // A cancel also ends the transfer between waits, while data flows.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    CURLcode rc = CURLE_OK;
    const char* multiError = runTransfer(curl, request, rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result->status);
    curl_easy_cleanup(curl);
    result->completed = !multiError && rc == CURLE_OK ? 1 : 0;
    if (multiError)
        std::snprintf(result->error, sizeof result->error, "%s", multiError);
    else if (rc != CURLE_OK)
        std::snprintf(result->error, sizeof result->error, "%s", curl_easy_strerror(rc));
}

const QXHttpTransferApi kApi = {kQXHttpTransferApiVersion, &perform};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QXHttpTransferApi* qxHttpTransferApi(void)
{
    return &kApi;
}
