#pragma once

// An asset queue that serves the files of one fuzz input (FuzzArchive.h):
// the engine's own queue (QXAssets) with a loader that reads from the input
// instead of the disk or the network. Whatever a file names by url (an
// effect's particle files, a particle file's effect or mesh, a story's
// characters and effects) loads through the queue as in a game, so chains
// and cycles of files are fuzzed, not only one file at a time. A url asked
// for and not in the input fails as a missing file does.
#include "FuzzArchive.h"
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXLoader.h"
#include "assets/QXPackFile.h"
#include "assets/QXStepLoader.h"
#include "core/EngineModules.h"
#include "core/QXByteArray.h"
#include "core/QXDisposePool.h"
#include "core/QXScheduler.h"
#include "render/null/NullContext.h"

namespace fuzz_assets {

// Answers from the archive, at once, as a local file does.
class ArchiveLoader : public QXLoader {
public:
    ArchiveLoader(const Archive& archive, std::vector<std::string>& asked) : mArchive(archive), mAsked(asked) {}

    void load(const std::string& url, const std::string& baseUrl, int version) override
    {
        mAsked.push_back(url);
        if (const std::string* body = mArchive.find(url)) {
            auto bytes = std::make_unique<QXByteArray>();
            bytes->writeBuff(reinterpret_cast<const uint8_t*>(body->data()), static_cast<uint32_t>(body->size()));
            bytes->setPosition(0);
            bytes->resUrl = url;
            dispatchComplete(std::move(bytes));
            return;
        }
        // Like the real loader: the queue tries again, then gives up.
        if (QXAssets::instance && QXAssets::instance->retryFailedRequest(url))
            return;
        dispatchError(url);
    }

private:
    const Archive& mArchive;
    std::vector<std::string>& mAsked;
};

// The frame machinery files load in, as the stage sets it up: a scheduler
// with the step loader in it, and the asset queue on the archive's loader.
// The modules are the process's (each library enters its builders once).
// One per input: everything the queue built is freed with it.
class Store {
public:
    Store(const Archive& archive, EngineModules& modules) : mArchive(archive)
    {
        static NullContext context(8, 8);
        assets.useModules(modules);
        stepLoader.useModules(modules);
        // A step per clock reading: the frames do the same work on every
        // run, whatever the machine's speed.
        stepLoader.clock = [this] { return mTicks++; };
        assets.loaderFactory = [this] { return static_cast<QXLoader*>(new ArchiveLoader(mArchive, asked)); };
        scheduler.addAnimatable(&stepLoader);
    }

    ~Store()
    {
        // QX_FUZZ_TRACE=1 lists the urls the input's files asked for, to see
        // how far a reproducer reaches.
        if (std::getenv("QX_FUZZ_TRACE")) {
            for (const std::string& url : asked)
                std::fprintf(stderr, "asked %s%s\n", url.c_str(), mArchive.find(url) ? "" : " (missing)");
        }
        scheduler.removeAnimatable(&stepLoader);
        QXDisposePool::instance()->deleteCurrent();
        // The queue leaves the objects it built to the purge.
        for (auto* table : {&assets.Meshes, &assets.Skeletons, &assets.AnimationSets, &assets.Maps, &assets.TerrainObjs,
                            &assets.Textures}) {
            for (auto& entry : *table)
                delete entry.second;
            table->clear();
        }
        std::map<std::string, QXPackFile*> packs;
        packs.swap(assets.PackFiles);
        for (auto& entry : packs)
            delete entry.second;
    }

    // Frames of ms milliseconds, each ending as the stage's does.
    void frames(int n, float ms = 50.0f)
    {
        for (int i = 0; i < n; ++i) {
            scheduler.advance(ms);
            QXDisposePool::instance()->deleteCurrent();
        }
    }

    // Frames until nothing waits in the queue (at most n).
    void settle(int n = 64)
    {
        for (int i = 0; i < n && !idle(); ++i)
            frames(1);
    }

    bool idle() const { return assets.requestQueue.empty() && assets.retryQueue.empty(); }

    std::vector<std::string> asked;
    QXScheduler scheduler;
    QXStepLoader stepLoader;
    QXAssets assets;

private:
    const Archive& mArchive;
    int mTicks = 0;
};

}  // namespace fuzz_assets
