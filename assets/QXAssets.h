#pragma once

#include "assets/AssetBytesTable.h"
#include "assets/HeldDocument.h"
#include "assets/LoadRequest.h"
#include "assets/LoaderSlot.h"
#include "core/EngineModules.h"
#include "core/QXAnimatable.h"
#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "core/QXSubscribers.h"
#include "core/QXWeakRef.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QXConfigFile;
class QXEvent;
class QXFunctionCall;
class QXLoader;
class QXPackFile;
class QXXML;

// How the load statistics are shown (a text on the stage): the widget layer
// provides it. show is given the whole text at every refresh; hide takes the
// text off the stage.
struct QXAssetsOverlayService {
    std::function<void(const std::string& text)> show;
    std::function<void()> hide;
};

// The particle recordings by file url, a cache the particle library keeps:
// the dump lists it and the resource purge frees what is idle in it.
struct QXParticleTempleteService {
    std::function<std::vector<std::string>()> urls;
    // Drops the recordings nothing else holds and nothing used for more
    // than idleMs before nowMs.
    std::function<void(int nowMs, int idleMs)> purge;
};

// The terrains of the scenes read so far, by scene url: a cache the world
// library keeps; the dump lists it.
struct QXTerrainCacheService {
    std::function<std::vector<std::string>()> urls;
};

// The one place where the engine asks for a file by URL: per-URL listeners,
// a priority queue served to a pool of loaders, three attempts per request,
// and a resource built from the bytes by the file's extension.
//
// Received bytes are held by shared ownership: whatever is built from them
// (a texture, a pack inflating step by step) may keep them alive past
// removeResource and the purge.
class QXAssets : public QXAnimatable {
public:
    using Bytes = std::shared_ptr<QXByteArray>;

    // Builders of the kinds other libraries own (the device builds textures,
    // the model and world code meshes, skeletons, maps, terrain blocks and
    // animation sets), entered by file extension through EngineModules.
    // Null means the file cannot be built; a builder that throws counts as
    // null, and the text of a std::exception it throws ends the failure
    // line ("IO_ERROR: url (why)").
    using ObjectBuilder = EngineModules::AssetBuilder;
    using LinesBuilder = EngineModules::LinesBuilder;
    using LoaderFactory = std::function<QXLoader*()>;

    static QXAssets* instance;

    static bool RES_CACHE;
    static bool RES_PUSH;
    static bool STEP_LOADED;
    static bool FOR_EDITOR;
    static bool DEBUGGER;
    static std::string ASSETS_URL;

    static constexpr int kMaxAttempts = 3;

    QXAssets();
    ~QXAssets() override;

    void loadFile(const std::string& url, const QXFunction& listener, int priority = 0);
    // Without a listener nothing is requested: a load nobody waits for is
    // dropped when its turn comes (as after removeLoad of the last listener).
    void loadFile(const std::string& url) { loadFile(url, QXFunction(), 0); }
    void loadTexture(const std::string& url, const std::string& alias, const QXFunction& listener, int priority = 0);
    void setTextureAlias(const std::string& url, const std::string& alias);
    QXObject* getTexture(const std::string& nameOrAlias) const;

    void removeLoad(const std::string& url, const QXFunction& listener);
    void setFailureListener(const std::string& url, const QXFunction& listener);
    void removeFailureListener(const std::string& url, const QXFunction& listener);
    void setProgressListener(const std::string& url, const QXFunction& listener);
    void removeProgressListener(const std::string& url, const QXFunction& listener);

    // Forgets the url and frees its resource: at once when only the queue
    // holds it, after the listeners when a load is completing, and once its
    // holders let go when someone retained it (or a pack still inflates).
    // Weak references read null from then on.
    void removeResource(const std::string& url);
    void forgetUrl(const std::string& url);
    bool isPending(const std::string& url) const { return loadListeners.count(url) != 0; }

    // Completion of the URL named by the bytes' resUrl (arg: QXByteArray*).
    // Bytes other than those the queue holds for the URL stay their owner's:
    // the queue completes with a copy, which it keeps for the URL.
    void completeLoad(void* bytes);
    // The resource built for the URL, the bytes themselves for raw kinds, or
    // null when it cannot be built. resourceClass, when given, receives the
    // resource's script class (what its listeners are handed it as).
    void* onFileLoaded(const Bytes& bytes, const std::string& url, const char** resourceClass = nullptr);
    // Inflates one pack record whose compressed bytes start at the reader's
    // position; the position moves past the record in every case.
    void putFile(QXByteArray& reader, uint32_t length, const std::string& name);

    // The start pack of pack mode, read whole: every record is registered and
    // inflated at once, whatever STEP_LOADED says (a script pack is unwrapped
    // first). The pack is not kept in PackFiles; the caller deletes it. Null,
    // with the "IO_ERROR: %s" line, when the pack is damaged.
    QXPackFile* readStartPack(const Bytes& bytes, const std::string& startPath);

    void enqueueRequest(const LoadRequest& request);
    bool loadStep() override;
    void dispose() override;

    static std::string adjustUrl(const std::string& url);
    static std::string appendUrl(const std::string& url);
    void setUrlVersion(const std::string& url, int version) { urlVersions[url] = version; }
    // Grows the loader slots to n (never shrinks). Each slot may run a
    // download thread of its own: more than kMaxLoaderCount is refused and
    // changes nothing (false).
    bool setLoaderCount(int n);
    static constexpr int kMaxLoaderCount = 64;

    LoaderSlot* findSlot(const std::string& url);
    // Called by a loader whose attempt failed: true when the request went back
    // to the retry queue, false when its attempts are used up (or it has no slot).
    bool retryFailedRequest(const std::string& url);

    // Every resource the queue frees that is not an engine object (XML
    // documents, config files, line lists, byte arrays) is announced here
    // first, with the root class of its script values, so the script layer
    // can clear values that still point at it. Engine objects announce
    // their own end (QXObject::destroyObservers).
    using FreeObservers = QXSubscribers<void*, const char*>;
    static FreeObservers& freeObservers();
    // Received bytes as the queue keeps them: whoever drops the last share
    // (the queue, or a texture, mesh or pack built from them, possibly long
    // after the queue let go) announces them before they are freed.
    static Bytes shareBytes(std::unique_ptr<QXByteArray> bytes);
    // Resources removed while others held them, not freed yet.
    int releasedCount() const { return static_cast<int>(mReleased.size()); }
    // Frees the removed resources whose holders have all let go; a holder
    // that lets go outside a load step (a pack's dispose) calls it.
    void sweepReleased();
    // The queue's share of a resource someone else took out of its table
    // (the resource purge): freed now when nothing else holds it, else once
    // its holders let go, as for removeResource.
    void releaseResource(QXObject* object) { releaseObject(object); }

    static void DUMP(const std::string& kind = "");
    // Every 500 ms while DEBUGGER is set: the load statistics, shown on the
    // stage while anything loads (the call stops once DEBUGGER is cleared).
    void printStatistics(void* arg);
    // Their text from the current queues; "" when nothing loads.
    std::string statisticsText() const;
    // Unwraps a script pack in place; false (bytes untouched) when it does not unwrap.
    static bool descramblePack(QXByteArray& bytes);

    QXByteArray* getByteArray(const std::string& url) const;
    Bytes getSharedBytes(const std::string& url) const;
    QXObject* getMesh(const std::string& url) const { return find(Meshes, url); }
    QXObject* getSkeleton(const std::string& url) const { return find(Skeletons, url); }
    QXObject* getMap(const std::string& url) const { return find(Maps, url); }
    QXObject* getTerrainObj(const std::string& url) const { return find(TerrainObjs, url); }
    QXObject* getAnimationSet(const std::string& url) const { return find(AnimationSets, url); }
    QXPackFile* getPackFile(const std::string& url) const { return find(PackFiles, url); }
    QXConfigFile* getConfigFile(const std::string& url) const { return find(configFiles, url); }
    QXXML* getXML(const std::string& url) const;
    const std::vector<std::string>* getLineText(const std::string& url) const;

    // Takes the asset builders the libraries entered, and the overlay of the
    // load statistics.
    void useModules(const EngineModules& modules);
    // The particle recordings' cache, when the particle library provided it.
    const QXParticleTempleteService* particleTempletes() const { return mParticleTempletes; }
    // Replaces the builder of one extension (tests); null removes it.
    void setBuilder(const std::string& extension, ObjectBuilder builder);
    void setLinesBuilder(LinesBuilder builder) { mLinesBuilder = std::move(builder); }

    // Makes the loader of a slot; a Win32Loader unless replaced.
    LoaderFactory loaderFactory;

    std::vector<LoadRequest> requestQueue;
    std::vector<LoadRequest> retryQueue;
    std::map<std::string, std::vector<QXFunction>> loadListeners;
    std::map<std::string, std::vector<QXFunction>> failureListeners;
    std::map<std::string, std::vector<QXFunction>> progressListeners;
    std::map<std::string, float> loadProgress;
    int totalBytes = 0;
    // The repeating statistics call while DEBUGGER shows them; the scheduler
    // owns it.
    QXWeakRef<QXFunctionCall> statsCall;
    int lastTotalBytes = 0;
    std::map<std::string, std::vector<std::string>> LineTexts;
    AssetBytesTable ByteArrays;
    std::map<std::string, QXObject*> Textures;
    std::map<std::string, std::string> textureAliases;
    std::map<std::string, QXObject*> AnimationSets;
    std::map<std::string, QXObject*> Meshes;
    std::map<std::string, QXObject*> Skeletons;
    // Held weakly: a script may delete a document it got from the queue.
    std::map<std::string, HeldDocument> XMLs;
    std::map<std::string, QXObject*> Maps;
    std::map<std::string, QXObject*> TerrainObjs;
    std::map<std::string, QXPackFile*> PackFiles;
    std::map<std::string, QXConfigFile*> configFiles;
    std::map<std::string, int> urlVersions;
    std::vector<LoaderSlot> loaderSlots;

private:
    template <class T>
    static T* find(const std::map<std::string, T*>& table, const std::string& url)
    {
        auto it = table.find(url);
        return it == table.end() ? nullptr : it->second;
    }

    // Forgets the documents a script deleted, so that listings of the
    // table name only documents that are still there.
    void dropDeletedDocuments();
    void onLoaderComplete(void* event);
    void onLoaderError(void* event);
    // Prints the failure line (with the reason when given) and calls the
    // url's failure listeners.
    void failUrl(const std::string& url, const std::string& why = std::string());
    void* buildText(const Bytes& bytes, const std::string& url, const char** resourceClass);
    struct PackEntry {
        std::string fullName;
        size_t offset = 0;
        uint32_t length = 0;
    };
    static bool scanPack(const QXByteArray& bytes, const std::string& folder, std::vector<PackEntry>& entries);
    void registerPack(QXPackFile* pack, const std::vector<PackEntry>& entries, bool inflateNow);
    void* buildPack(const Bytes& bytes, const std::string& url);
    void* buildObject(const ObjectBuilder* builder, std::map<std::string, QXObject*>& table, const Bytes& bytes,
                      const std::string& url);

    // The queue's share of an engine object it removed from its table: the
    // object is freed now when nothing else holds it, else kept in
    // mReleased until its holders let go.
    template <class T>
    void releaseFrom(std::map<std::string, T*>& table, const std::string& url);
    void releaseObject(QXObject* object);
    static bool isHeld(QXObject* object);
    // Runs a free now, or after the listeners of the load being completed.
    void freeLater(std::function<void()> free);
    void freeXML(QXXML* xml);
    void freeConfig(QXConfigFile* config);

    const ObjectBuilder* builderFor(const std::string& extension) const;
    QXXML* buildXML(const Bytes& bytes) const;

    std::map<std::string, ObjectBuilder> mBuilders;
    LinesBuilder mLinesBuilder;
    // Why the builder of the file being completed refused it.
    std::string mBuildError;
    const QXAssetsOverlayService* mOverlay = nullptr;
    const QXParticleTempleteService* mParticleTempletes = nullptr;
    const QXTerrainCacheService* mTerrains = nullptr;
    // The queue this one replaced as the instance; restored when this one
    // goes, unless it went first.
    QXWeakRef<QXAssets> mPrevious;
    // Removed resources their holders still retain.
    std::vector<QXWeakRef<QXObject>> mReleased;
    // Frees waiting for the listeners of the completing load(s).
    int mCompleting = 0;
    std::vector<std::function<void()>> mDeferredFrees;
};
