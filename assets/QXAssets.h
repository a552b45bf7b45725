#pragma once

#include "assets/AssetBytesTable.h"
#include "assets/AssetListeners.h"
#include "assets/HeldDocument.h"
#include "assets/LoadRequest.h"
#include "assets/LoadRequestQueue.h"
#include "assets/LoaderSlot.h"
#include "core/EngineModules.h"
#include "core/QXAnimatable.h"
#include "core/QXByteArray.h"
#include "core/QXFunction.h"
#include "core/QXSubscribers.h"
#include "core/QXTextLines.h"
#include "core/QXWeakRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QXConfigFile;
class QXEvent;
class QXFunctionCall;
class QXLoader;
class PackRecordInflater;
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
//
// The engine objects it builds (textures, meshes, skeletons, maps, terrain
// blocks, animation sets, packs) are counted by their holders, and a
// script can move any count with release: so no count ever decides that one
// of them is freed. removeResource only takes them out of the tables; from
// then on they are no longer the queue's, and a script may delete them under
// the rule every counted object follows.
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
    // Completions nested inside completions (a listener asking for a file
    // the queue already keeps completes inside its own call) past which the
    // next one waits for the next load step: a chain of such loads never
    // runs the stack out.
    static constexpr int kMostNestedCompletions = 8;

    // What the received bytes may add up to. A pack of small records may
    // inflate to far more than it weighs: past these a file fails to load
    // (its failure listeners are called, with one line naming the total)
    // instead of asking for the memory.
    struct Limits {
        // The files one pack inflates to, all together.
        uint64_t packBytes = uint64_t(1) << 30;
        // Every file the queue keeps the bytes of (ByteArrays) and every
        // download body on its way, together: what the queue holds decoded.
        uint64_t keptBytes = uint64_t(2) << 30;
        // A pack record inflates to at most inflateRatio bytes per byte it
        // holds plus inflateAllowance, as a download may per byte received
        // (HttpDownload::Settings).
        uint64_t inflateRatio = 64;
        uint64_t inflateAllowance = uint64_t(1) << 20;
        // What every kept file made past its ratio (a record's per byte it
        // holds, a download's per byte received), all together: the
        // allowance is one for the session, not granted again to each of
        // many small files that each inflate a megabyte.
        uint64_t sharedAllowance = uint64_t(4) << 20;
    };
    Limits limits;

    QXAssets();
    ~QXAssets() override;

    void loadFile(const std::string& url, const QXFunction& listener, int priority = 0);
    // Without a listener nothing is requested (kept bytes still complete).
    void loadFile(const std::string& url) { loadFile(url, QXFunction(), 0); }
    void loadTexture(const std::string& url, const std::string& alias, const QXFunction& listener, int priority = 0);
    void setTextureAlias(const std::string& url, const std::string& alias);
    QXObject* getTexture(const std::string& nameOrAlias) const;

    // The url's last load listener taken back while its request still
    // waits for a loader withdraws the request: the url is forgotten as if
    // it had never been asked for.
    void removeLoad(const std::string& url, const QXFunction& listener);
    void setFailureListener(const std::string& url, const QXFunction& listener);
    void removeFailureListener(const std::string& url, const QXFunction& listener);
    void setProgressListener(const std::string& url, const QXFunction& listener);
    void removeProgressListener(const std::string& url, const QXFunction& listener);

    // Forgets the url: its engine object leaves its table and is no longer
    // the queue's (it is not deleted: holders may still draw it, whatever its
    // count says); its document, config file and lines are freed, dead at
    // once to scripts and weak references, their memory kept until no engine
    // call is reading them (QXLifetime::later); the queue's share of the
    // bytes goes the same way.
    void removeResource(const std::string& url);
    // An engine owner's removal of a url whose object only it used and that
    // everything else holds weakly (a terrain's blocks): removeResource,
    // and the object is freed (QXLifetime::free). Never a script's.
    void freeResource(const std::string& url);
    void forgetUrl(const std::string& url);
    bool isPending(const std::string& url) const { return loadListeners.count(url) != 0; }
    // Whether the listener will be called when the url arrives: false once
    // its load failed or it was taken back, though others may still wait.
    bool isWaiting(const std::string& url, const QXFunction& listener) const;

    // Completion of the URL named by the bytes' resUrl (arg: QXByteArray*).
    // Bytes other than those the queue holds for the URL stay their owner's:
    // the queue completes with a copy, which it keeps for the URL. Frees
    // asked for while the listeners run (by a script or by engine code) wait
    // for the next flush, so every listener gets a live resource.
    void completeLoad(void* bytes);
    // The resource built for the URL, the bytes themselves for raw kinds, or
    // null when it cannot be built. resourceClass, when given, receives the
    // resource's script class (what its listeners are handed it as).
    void* onFileLoaded(const Bytes& bytes, const std::string& url, const char** resourceClass = nullptr);
    // Inflates one pack record whose compressed bytes start at the reader's
    // position, at once; the position moves past the record in every case.
    // pack, when given, is the pack the record belongs to, whose inflated
    // total is bounded (limits.packBytes).
    void putFile(QXByteArray& reader, uint32_t length, const std::string& name, QXPackFile* pack = nullptr);
    // The same in two halves, for a record inflated a slice per load step:
    // beginRecord answers the inflater of the record at offset (null when
    // the name is not waited for, or the record is refused: its failure
    // listeners have then been called), and finishRecord hands what it made
    // to the name's listeners, or fails the name.
    std::unique_ptr<PackRecordInflater> beginRecord(const std::shared_ptr<const QXByteArray>& pack, size_t offset,
                                                    uint32_t length, const std::string& name,
                                                    QXPackFile* packFile = nullptr);
    void finishRecord(const std::string& name, PackRecordInflater& inflater, QXPackFile* packFile = nullptr);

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

    // With a loader, only its own slot answers: a url removed and asked for
    // again may be in two slots at once, and each loader reports for its own.
    LoaderSlot* findSlot(const std::string& url, const QXLoader* loader = nullptr);
    // Called by a loader whose attempt failed: true when the request went back
    // to the retry queue, false when its attempts are used up (or it has no slot).
    bool retryFailedRequest(const std::string& url, const QXLoader* loader = nullptr);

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
    // Frees a pack, mesh or skeleton the resource purge took out of its
    // table (and disposed of) because nothing used it: whoever keeps one of
    // these kinds holds it weakly, so it goes whatever its count says; a pack
    // still being inflated goes once its step load is done.
    void releaseResource(QXObject* object);
    // Completions that went past kMostNestedCompletions and wait for a load
    // step.
    int deferredCompletions() const { return static_cast<int>(mDeferredCompletions.size()); }
    // Called by the step loader as a frame's loading starts: the urls whose
    // waiting completion ran in the last frame may run again.
    void beginFrame();
    // While the url's load listeners run: the failure listeners it had when
    // it completed, which the queue has already forgotten. A listener that
    // refuses the file later (a sound whose decode would pass the sounds'
    // total) keeps them and calls them as a failed load does. Empty outside
    // those listeners.
    std::vector<QXFunction> completionFailures(const std::string& url) const;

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
    const QXTextLines* getLineText(const std::string& url) const;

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

    LoadRequestQueue requestQueue;
    std::vector<LoadRequest> retryQueue;
    std::map<std::string, AssetListeners> loadListeners;
    std::map<std::string, AssetListeners> failureListeners;
    std::map<std::string, AssetListeners> progressListeners;
    std::map<std::string, float> loadProgress;
    int totalBytes = 0;
    // The repeating statistics call while DEBUGGER shows them; the scheduler
    // owns it.
    QXWeakRef<QXFunctionCall> statsCall;
    int lastTotalBytes = 0;
    // Shared, so that a reader of a file's lines keeps them while a script
    // it runs lets go of the url.
    std::map<std::string, std::shared_ptr<const QXTextLines>> LineTexts;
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
    // Whether an answer for version still serves the url: not when the
    // url's version was raised past it while the answer came.
    bool isCurrentVersion(const std::string& url, int version) const;
    // An answer came for a version the url has left: the url, still waited
    // for and asked of no loader or queue, is asked for again.
    void askAgain(const LoadRequest& answered);
    // Prints the failure line (with the reason when given) and calls the
    // url's failure listeners.
    void failUrl(const std::string& url, const std::string& why = std::string());
    // A load listener of url ran out of memory: the error line, then the
    // failure listeners url had.
    void reportListenerFailure(const std::string& url, const std::vector<QXFunction>& failures);
    void* buildText(const Bytes& bytes, const std::string& url, const char** resourceClass);
    struct PackEntry {
        std::string fullName;
        size_t offset = 0;
        uint32_t length = 0;
    };
    static bool scanPack(const QXByteArray& bytes, const std::string& url, std::vector<PackEntry>& entries);
    void registerPack(QXPackFile* pack, const std::vector<PackEntry>& entries, bool inflateNow);
    void* buildPack(const Bytes& bytes, const std::string& url);
    void* buildObject(const ObjectBuilder* builder, std::map<std::string, QXObject*>& table, const Bytes& bytes,
                      const std::string& url);

    // The engine object the url's kind keeps in its table, or null.
    QXObject* objectOf(const std::string& url) const;
    // Takes an engine object out of its table; it is no longer the queue's.
    template <class T>
    void letGoOf(std::map<std::string, T*>& table, const std::string& url);
    // Dead to scripts and weak references now, freed once no engine call
    // reads it.
    void dropDocument(QXXML* xml);
    void dropConfig(QXConfigFile* config);
    // Keeps received bytes for the url within limits.keptBytes (with the
    // download bodies on their way) and what they made past their ratio
    // within limits.sharedAllowance; false (and nothing kept) past either,
    // with why set.
    bool keepBytes(const std::string& url, const Bytes& bytes, std::string& why, uint64_t beyondRatio = 0);
    // What a file made past its ratio may still take of the shared allowance.
    uint64_t sharedAllowanceLeft(const std::string& url) const;
    // Runs the completions that had to wait, one per call, each url at most
    // once a frame; true when it ran one.
    bool completeDeferred();
    // Hands the next waiting request to a free loader; true when one started,
    // or when it dropped as many withdrawn requests as one call may.
    bool startNextRequest();
    // Frees the released packs whose step load is over.
    void freeReleasedPacks();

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
    // Packs the purge let go of while their step load still ran.
    std::vector<QXWeakRef<QXPackFile>> mReleasedPacks;
    // Completions running, one inside another.
    int mCompletionDepth = 0;
    // Urls whose completion waits for a load step, first come first served.
    std::vector<std::string> mDeferredCompletions;
    // Urls whose waiting completion ran since the frame began.
    std::set<std::string> mDeferredServed;
    // Whether the next load step offers a waiting request the first turn.
    bool mRequestTurn = false;
    // The completion whose load listeners run (the innermost one), with the
    // failure listeners its url had.
    struct Completing {
        const std::string* url;
        const std::vector<QXFunction>* failures;
    };
    std::vector<Completing> mCompleting;
};
