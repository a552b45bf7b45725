#pragma once

#include "assets/HttpDownload.h"
#include "assets/QXLoader.h"

#include <string>

// Serves a fetch from the resource cache, a local file read whole, or an HTTP
// download on a worker thread that advance polls once per frame.
class Win32Loader : public QXLoader {
public:
    // Time-outs and body cap of every download; tests shorten the time-outs.
    static HttpDownload::Settings httpSettings;
    // The server base URL of pack mode; a failed URL that begins with it is
    // printed without it.
    static std::string errorLinePrefix;
    // What a download of a text or a document may hold once decoded: they
    // are built at several bytes per byte, so they take far less than a
    // pack or a picture (httpSettings.maxBodyBytes).
    static size_t documentBodyBytes;

    // httpSettings as a download of url (its kind is its extension) takes them.
    static HttpDownload::Settings settingsFor(const std::string& url);

    // The file on disk a local url names: urls are UTF-8, file names are in
    // the system code page with native separators. Every file the engine
    // writes under a script's name goes through this too, so that it loads
    // back under the same name.
    static std::string localFileName(const std::string& url);

    Win32Loader() = default;
    // Stops and joins a running download before the loader goes away.
    ~Win32Loader() override = default;

    void load(const std::string& url, const std::string& baseUrl, int version) override;
    // Per-frame poll, only while a download runs.
    void advance(float ms) override;

    bool isDownloading() const { return mDownload.running(); }
    // Asks a running download to stop without waiting for it; the loader's
    // destructor then joins at once. Reports nothing.
    void cancelDownload() { mDownload.cancel(); }
    const std::string& getUrl() const { return mUrl; }
    const std::string& getFullUrl() const { return mFullUrl; }

private:
    void readLocalFile();
    void finishDownload();

    std::string mFullUrl;
    std::string mUrl;
    int mVersion = 0;
    // What the download running took (its ratio decides what the body made
    // past it).
    HttpDownload::Settings mSettings;
    HttpDownload mDownload;
};
