#pragma once

#include <cstddef>

// What the engine and the HTTP transfer module say to each other. The module
// holds libcurl, whose libraries (TLS, Kerberos, LDAP, SSH and the rest) cost
// every start a large share of its loading and relocation, though most runs
// download nothing; the engine loads it on the first download. Plain C types
// only: the two sides are built together but linked apart, and the module
// sees nothing of the engine but this.

extern "C" {

// One GET, as the engine wants it done. Every callback runs on the thread
// that called perform, with context as its first argument.
struct QXHttpTransferRequest {
    // Already percent-encoded; only http and https are followed, redirects too.
    const char* url;
    long connectTimeoutMs;
    long totalTimeoutMs;
    void* context;
    // One response header line as received (no terminator). Returns size to
    // go on, anything else to abort the transfer.
    std::size_t (*header)(void* context, const char* data, std::size_t size);
    // Body bytes of the response whose status is given, as they came
    // (content codings left in place: gzip and deflate are asked for, and
    // the engine undoes them). Returns size to go on, anything else to
    // abort the transfer.
    std::size_t (*body)(void* context, long status, const char* data, std::size_t size);
    // Asked every so often, and whenever wakeFd becomes readable; nonzero
    // stops the transfer.
    int (*cancelled)(void* context);
    // A descriptor the engine makes readable to stop the transfer at once
    // (a stalled server never calls anything back); -1 for none. The module
    // only waits on it, never reads or closes it.
    int wakeFd;
};

struct QXHttpTransferResult {
    // Nonzero when the transfer itself completed (any status).
    int completed;
    // The last response's status, 0 when none arrived.
    long status;
    // Why the transfer did not complete; empty when it did.
    char error[256];
};

struct QXHttpTransferApi {
    // kQXHttpTransferApiVersion of the module's build.
    int version;
    // Runs one transfer to its end; safe to call from several threads at once.
    void (*perform)(const QXHttpTransferRequest* request, QXHttpTransferResult* result);
};

// The module's one exported symbol.
const QXHttpTransferApi* qxHttpTransferApi(void);
typedef const QXHttpTransferApi* (*QXHttpTransferEntry)(void);
}

constexpr int kQXHttpTransferApiVersion = 2;
constexpr const char* kQXHttpTransferEntryName = "qxHttpTransferApi";
