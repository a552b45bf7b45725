#pragma once

#include "assets/QXAssets.h"
#include "assets/QXStepLoader.h"
#include "assets/Win32ResourceCache.h"
#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"

#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace assets_test {

namespace fs = std::filesystem;

// Each test's files go in a folder of its own under the working directory:
// relative paths, as asset URLs expect (a leading '/' means the assets URL).
constexpr const char* kTempParent = "assets-tmp";

inline std::string bytesText(const QXByteArray* bytes)
{
    if (!bytes || !bytes->data())
        return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->getLength());
}

// A file's bytes as the queue receives them, holding text.
inline QXAssets::Bytes fileBytes(const std::string& url, const std::string& text)
{
    QXAssets::Bytes bytes = QXAssets::shareBytes(std::make_unique<QXByteArray>());
    bytes->writeUTFBytes(text);
    bytes->resUrl = url;
    return bytes;
}

// Collects every argument a listener was called with.
struct Recorder {
    std::vector<void*> calls;
    void on(void* arg) { calls.push_back(arg); }
    QXFunction fn() { return QXFunction::fromMethod(this, &Recorder::on); }
};

// The frame machinery the asset code runs in: scheduler, step loader (in the
// scheduler's set, as the stage puts it), the cache and the asset queue.
struct Engine {
    explicit Engine(const std::string& cacheFolder)
    {
        scheduler.addAnimatable(&stepLoader);
        cache.init(cacheFolder);
    }
    ~Engine() { scheduler.removeAnimatable(&stepLoader); }

    // As the stage's frame: the tick, then what waited for it to return.
    void frame()
    {
        scheduler.advance(16.0f);
        QXLifetime::flush();
    }

    // Runs frames until done() holds or the time runs out; true when it held.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    QXScheduler scheduler;
    QXStepLoader stepLoader;
    Win32ResourceCache cache;
    QXAssets assets;
};

// Restores the asset queue's static switches after a test changes them.
struct StaticSettingsGuard {
    bool resCache = QXAssets::RES_CACHE;
    bool resPush = QXAssets::RES_PUSH;
    bool stepLoaded = QXAssets::STEP_LOADED;
    std::string assetsUrl = QXAssets::ASSETS_URL;
    ~StaticSettingsGuard()
    {
        QXAssets::RES_CACHE = resCache;
        QXAssets::RES_PUSH = resPush;
        QXAssets::STEP_LOADED = stepLoaded;
        QXAssets::ASSETS_URL = assetsUrl;
    }
};

}  // namespace assets_test
