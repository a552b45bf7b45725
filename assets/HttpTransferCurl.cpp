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
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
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
    // The progress callback is what lets the engine stop a slow transfer.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result->status);
    curl_easy_cleanup(curl);
    result->completed = rc == CURLE_OK ? 1 : 0;
    if (rc != CURLE_OK)
        std::snprintf(result->error, sizeof result->error, "%s", curl_easy_strerror(rc));
}

const QXHttpTransferApi kApi = {kQXHttpTransferApiVersion, &perform};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QXHttpTransferApi* qxHttpTransferApi(void)
{
    return &kApi;
}
