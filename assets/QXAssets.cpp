#include "assets/QXAssets.h"

#include "assets/AssetKind.h"
#include "assets/HttpDownload.h"
#include "assets/PackEntryName.h"
#include "assets/PackRecordInflater.h"
#include "assets/PackRecordReader.h"
#include "assets/QXLoader.h"
#include "assets/QXPackFile.h"
#include "assets/QXPackStepLoad.h"
#include "assets/ScriptPackWrap.h"
#include "assets/Win32Loader.h"
#include "core/QXConfigFile.h"
#include "core/QXEvent.h"
#include "core/QXFunctionCall.h"
#include "core/QXLifetime.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/QXXMLTree.h"
#include "core/ScriptClassName.h"
#include "platform/win32/QXPlatform.h"
#include "platform/win32/Win32Platform.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>

QXAssets* QXAssets::instance = nullptr;
bool QXAssets::RES_CACHE = true;
bool QXAssets::RES_PUSH = false;
bool QXAssets::STEP_LOADED = true;
bool QXAssets::FOR_EDITOR = false;
bool QXAssets::DEBUGGER = false;
std::string QXAssets::ASSETS_URL;

namespace {

// The engine's one asset queue, alive from static initialisation to exit.
// Tests build their own on top of it; each restores the previous on exit.
QXAssets sAssets;

}  // namespace

namespace {

// True when the url's last listener went.
bool eraseFirstSame(std::map<std::string, AssetListeners>& table, const std::string& url, const QXFunction& listener)
{
    auto it = table.find(url);
    return it != table.end() && it->second.removeFirstSame(listener) && it->second.empty();
}

// What a file inflated from `bytes` may make at `ratio` bytes a byte, plus
// `allowance`, saturating.
uint64_t inflationRoom(uint64_t bytes, uint64_t ratio, uint64_t allowance = 0)
{
    ratio = std::max<uint64_t>(ratio, 1);
    const uint64_t earned = bytes > UINT64_MAX / ratio ? UINT64_MAX : bytes * ratio;
    return earned > UINT64_MAX - allowance ? UINT64_MAX : earned + allowance;
}

}  // namespace

QXAssets::QXAssets() : mPrevious(instance)
{
    instance = this;
    // The one instance of the run: never the script's to free.
    keepFromScripts();
    loaderSlots.resize(1);
    loaderFactory = [] { return static_cast<QXLoader*>(new Win32Loader()); };
}

void QXAssets::useModules(const EngineModules& modules)
{
    for (const auto& [extension, builder] : modules.assetBuilders())
        mBuilders[extension] = builder;
    if (modules.linesBuilder())
        mLinesBuilder = modules.linesBuilder();
    if (const auto* overlay = modules.find<QXAssetsOverlayService>())
        mOverlay = overlay;
    if (const auto* templetes = modules.find<QXParticleTempleteService>())
        mParticleTempletes = templetes;
    if (const auto* terrains = modules.find<QXTerrainCacheService>())
        mTerrains = terrains;
}

void QXAssets::setBuilder(const std::string& extension, ObjectBuilder builder)
{
    if (builder)
        mBuilders[extension] = std::move(builder);
    else
        mBuilders.erase(extension);
}

const QXAssets::ObjectBuilder* QXAssets::builderFor(const std::string& extension) const
{
    auto it = mBuilders.find(extension);
    return it == mBuilders.end() ? nullptr : &it->second;
}

QXXML* QXAssets::buildXML(const Bytes& bytes) const
{
    QXXML* xml = QXPlatform::instance ? QXPlatform::instance->createXML() : nullptr;
    if (!xml)
        xml = new QXXMLTree();
    xml->load(bytes.get());
    return xml;
}

QXAssets::~QXAssets()
{
    delete statsCall.get();
    dispose();
    // Packs released since the last load step whose step load is over.
    freeReleasedPacks();
    // The documents, config files and line lists are the queue's alone: their
    // readers take what they need while they are called, and child cursors
    // watch documents weakly. A document a script deleted reads null.
    for (auto& entry : XMLs) {
        QXXML* xml = entry.second.get();
        if (!xml)
            continue;
        freeObservers().notify(xml, "QXXML");
        delete xml;
    }
    XMLs.clear();
    for (auto& entry : configFiles) {
        if (!entry.second)
            continue;
        freeObservers().notify(entry.second, "QXConfigFile");
        delete entry.second;
    }
    configFiles.clear();
    for (auto& entry : LineTexts)
        freeObservers().notify(const_cast<QXTextLines*>(entry.second.get()), "vector<String>");
    LineTexts.clear();
    // Bytes a texture or a pack still shares stay with it, which announces
    // them when it lets go.
    ByteArrays.clear();
    if (instance == this)
        instance = mPrevious.get();
}

QXAssets::FreeObservers& QXAssets::freeObservers()
{
    // Never destroyed: the engine's own queue frees its documents during the
    // static destruction at exit, possibly after a plain static would be gone.
    static FreeObservers* observers = new FreeObservers();
    return *observers;
}

void AnnouncingBytesDelete::operator()(QXByteArray* bytes) const
{
    if (!bytes)
        return;
    QXAssets::freeObservers().notify(bytes, "QXByteArray");
    delete bytes;
}

QXAssets::Bytes QXAssets::shareBytes(std::unique_ptr<QXByteArray> bytes)
{
    // The queue's table owns it; scripts that read it must not free it.
    if (bytes)
        bytes->heldByEngine.value = true;
    return Bytes(bytes.release(), AnnouncingBytesDelete());
}

void QXAssets::loadFile(const std::string& url, const QXFunction& listener, int priority)
{
    if (url.empty())
        return;
    auto kept = ByteArrays.find(url);
    if (kept != ByteArrays.end() && kept->second) {
        Bytes bytes = kept->second;
        loadListeners[url].add(listener);
        completeLoad(bytes.get());
        return;
    }
    // Nobody would be called: queued, it would only wait to be dropped.
    if (!listener.hasHandle())
        return;
    if (!isPending(url)) {
        loadListeners[url];
        LoadRequest request;
        request.url = url;
        request.completion = QXFunction::fromMethod(this, &QXAssets::completeLoad);
        request.priority = priority;
        enqueueRequest(request);
    }
    loadListeners[url].add(listener);
}

void QXAssets::loadTexture(const std::string& url, const std::string& alias, const QXFunction& listener, int priority)
{
    if (url.empty())
        return;
    if (!alias.empty()) {
        textureAliases[alias] = url;
        loadFile(url, listener, priority);
        return;
    }
    auto known = textureAliases.find(url);
    loadFile(known != textureAliases.end() ? known->second : url, listener, priority);
}

void QXAssets::setTextureAlias(const std::string& url, const std::string& alias)
{
    if (!url.empty() && !alias.empty())
        textureAliases[alias] = url;
}

QXObject* QXAssets::getTexture(const std::string& nameOrAlias) const
{
    auto alias = textureAliases.find(nameOrAlias);
    return find(Textures, alias != textureAliases.end() ? alias->second : nameOrAlias);
}

void QXAssets::removeLoad(const std::string& url, const QXFunction& listener)
{
    // Left queued, a withdrawn request would be dropped only when its turn
    // came, and every load asked for after it would wait behind it. One
    // already with a loader runs out; nobody is called when it ends.
    if (eraseFirstSame(loadListeners, url, listener) && requestQueue.removeUrl(url) != 0 && !findSlot(url))
        forgetUrl(url);
}

bool QXAssets::isWaiting(const std::string& url, const QXFunction& listener) const
{
    auto it = loadListeners.find(url);
    return it != loadListeners.end() && it->second.contains(listener);
}

void QXAssets::setFailureListener(const std::string& url, const QXFunction& listener)
{
    failureListeners[url].add(listener);
}

void QXAssets::removeFailureListener(const std::string& url, const QXFunction& listener)
{
    eraseFirstSame(failureListeners, url, listener);
}

void QXAssets::setProgressListener(const std::string& url, const QXFunction& listener)
{
    progressListeners[url].add(listener);
}

void QXAssets::removeProgressListener(const std::string& url, const QXFunction& listener)
{
    eraseFirstSame(progressListeners, url, listener);
}

void QXAssets::forgetUrl(const std::string& url)
{
    // Nobody waits for its queued requests any longer.
    requestQueue.removeUrl(url);
    loadListeners.erase(url);
    failureListeners.erase(url);
    // Nothing reports progress, so nothing reads these after the url is
    // done: kept, they would hold every loading bar a game ever made.
    progressListeners.erase(url);
    loadProgress.erase(url);
}

void QXAssets::removeResource(const std::string& url)
{
    std::string ext = QXUtils::getPostfix(url);
    if (ext == ".mesh") {
        letGoOf(Meshes, url);
    } else if (ext == ".skeleton") {
        letGoOf(Skeletons, url);
    } else if (ext == ".map") {
        letGoOf(Maps, url);
    } else if (ext == ".terrain") {
        letGoOf(TerrainObjs, url);
    } else if (ext == ".pack") {
        // No script can close a pack (its type has no members): the queue's
        // let-go closes it. It drops the counts it took on its textures,
        // meshes and skeletons at once, and is freed at the next load step
        // after its step load has ended: the call may come from inside the
        // pack's own work (a record's listener while it inflates, its own
        // load callback).
        auto pack = PackFiles.find(url);
        if (pack != PackFiles.end()) {
            QXPackFile* removed = pack->second;
            PackFiles.erase(pack);
            if (removed) {
                removed->dispose();
                removed->setOwnedByEngine(false);
                mReleasedPacks.emplace_back(removed);
            }
        }
    } else if (AssetKind::isText(ext)) {
        auto lines = LineTexts.find(url);
        if (lines != LineTexts.end()) {
            // Script values of the list read as deleted now; a script call
            // may still be inside it, so its memory waits for the flush.
            freeObservers().notify(const_cast<QXTextLines*>(lines->second.get()), "vector<String>");
            auto node = std::make_shared<decltype(LineTexts)::node_type>(LineTexts.extract(lines));
            QXLifetime::later([node]() mutable { node.reset(); });
        }
        auto config = configFiles.find(url);
        if (config != configFiles.end()) {
            QXConfigFile* removed = config->second;
            configFiles.erase(config);
            dropConfig(removed);
        }
        letGoOf(AnimationSets, url);
    } else if (AssetKind::isTexture(ext)) {
        letGoOf(Textures, url);
    } else if (AssetKind::isDocument(ext)) {
        auto xml = XMLs.find(url);
        if (xml != XMLs.end()) {
            QXXML* removed = xml->second.get();
            XMLs.erase(xml);
            dropDocument(removed);
        }
    }
    forgetUrl(url);
    // Only the table's share goes: a texture or a pack still reading these
    // bytes keeps them until it lets go.
    auto kept = ByteArrays.find(url);
    if (kept != ByteArrays.end()) {
        Bytes bytes = kept->second;
        ByteArrays.erase(url);
        QXLifetime::later([bytes]() mutable { bytes.reset(); });
    }
}

QXObject* QXAssets::objectOf(const std::string& url) const
{
    const std::string ext = QXUtils::getPostfix(url);
    if (ext == ".mesh")
        return find(Meshes, url);
    if (ext == ".skeleton")
        return find(Skeletons, url);
    if (ext == ".map")
        return find(Maps, url);
    if (ext == ".terrain")
        return find(TerrainObjs, url);
    if (ext == ".pack")
        return find(PackFiles, url);
    if (AssetKind::isText(ext))
        return find(AnimationSets, url);
    if (AssetKind::isTexture(ext))
        return find(Textures, url);
    return nullptr;
}

void QXAssets::freeResource(const std::string& url)
{
    QXObject* object = objectOf(url);
    // A pack is closed by removeResource itself.
    if (dynamic_cast<QXPackFile*>(object))
        object = nullptr;
    removeResource(url);
    releaseResource(object);
}

template <class T>
void QXAssets::letGoOf(std::map<std::string, T*>& table, const std::string& url)
{
    auto it = table.find(url);
    if (it == table.end())
        return;
    QXObject* object = it->second;
    table.erase(it);
    // Not deleted: an image may still draw it, and its count cannot say so
    // (a script's release lowers it). It is the script's to delete now,
    // under the rule for counted objects.
    if (object)
        object->setOwnedByEngine(false);
}

void QXAssets::releaseResource(QXObject* object)
{
    if (!object)
        return;
    object->setOwnedByEngine(false);
    auto* pack = dynamic_cast<QXPackFile*>(object);
    if (pack && QXPackStepLoad::active.count(pack) != 0) {
        mReleasedPacks.emplace_back(pack);
        return;
    }
    QXLifetime::free(object);
}

void QXAssets::freeReleasedPacks()
{
    for (auto it = mReleasedPacks.begin(); it != mReleasedPacks.end();) {
        QXPackFile* pack = it->get();
        if (pack && QXPackStepLoad::active.count(pack) != 0) {
            ++it;
            continue;
        }
        it = mReleasedPacks.erase(it);
        if (pack)
            QXLifetime::free(pack);
    }
}

void QXAssets::dropDocument(QXXML* xml)
{
    if (!xml)
        return;
    freeObservers().notify(xml, "QXXML");
    // A scene or a layout may be reading it, from inside the call that led
    // here: its cursors read as empty now, its tree stays until the flush.
    QXXML::deleteLater(xml);
}

void QXAssets::dropConfig(QXConfigFile* config)
{
    if (!config)
        return;
    freeObservers().notify(config, "QXConfigFile");
    QXLifetime::later([config] { delete config; });
}

bool QXAssets::keepBytes(const std::string& url, const Bytes& bytes, std::string& why, uint64_t beyondRatio)
{
    // Charged for what its kind builds of it, before the build asks for it.
    const uint64_t perByte = AssetKind::builtBytesPerByte(QXUtils::getPostfix(url));
    const uint64_t size = AssetBytesTable::chargeFor(bytes ? bytes->capacity() : 0, perByte);
    const uint64_t others = ByteArrays.totalBytes() - ByteArrays.bytesOf(url);
    const uint64_t held = others + HttpDownload::heldBytes();
    if (held > limits.keptBytes || size > limits.keptBytes - held) {
        why = "the files held decoded would pass " + std::to_string(limits.keptBytes) + " bytes";
        return false;
    }
    if (beyondRatio > sharedAllowanceLeft(url)) {
        why = "what the files held inflated past their ratio would pass " + std::to_string(limits.sharedAllowance) +
              " bytes";
        return false;
    }
    return ByteArrays.put(url, bytes, beyondRatio, perByte);
}

uint64_t QXAssets::sharedAllowanceLeft(const std::string& url) const
{
    const uint64_t others = ByteArrays.beyondRatioBytes() - ByteArrays.beyondRatioOf(url);
    return others < limits.sharedAllowance ? limits.sharedAllowance - others : 0;
}

void QXAssets::enqueueRequest(const LoadRequest& request)
{
    requestQueue.push(request);
}

bool QXAssets::loadStep()
{
    freeReleasedPacks();
    if (!statsCall && DEBUGGER) {
        if (QXScheduler* scheduler = QXScheduler::instance())
            statsCall =
                scheduler->repeatCall(QXFunction::fromMethod(this, &QXAssets::printStatistics), 500, 0, nullptr);
    }
    // A completion that had to wait and a request that waits for a loader
    // take turns: a listener that keeps asking for its own kept url must not
    // hold back the requests made before it.
    if (mRequestTurn && startNextRequest()) {
        mRequestTurn = false;
        return true;
    }
    if (completeDeferred()) {
        mRequestTurn = true;
        return true;
    }
    mRequestTurn = false;
    return startNextRequest();
}

void QXAssets::beginFrame()
{
    mDeferredServed.clear();
}

bool QXAssets::startNextRequest()
{
    auto slotIt = std::find_if(loaderSlots.begin(), loaderSlots.end(), [](const LoaderSlot& s) { return s.isFree(); });
    if (slotIt == loaderSlots.end())
        return false;
    size_t slotIndex = static_cast<size_t>(slotIt - loaderSlots.begin());

    if (requestQueue.empty()) {
        if (retryQueue.empty())
            return false;
        requestQueue.pushFront(retryQueue.front());
        retryQueue.erase(retryQueue.begin());
        return false;
    }

    // A request nobody waits for any longer is dropped without ending the
    // frame's loading: the one behind it is served in its place.
    // A run of them is dropped a bounded number a call, the caller's time
    // budget deciding whether the frame goes on.
    constexpr int kMostDropsPerCall = 1024;
    LoadRequest request;
    for (int dropped = 0;; ++dropped) {
        if (requestQueue.empty())
            return false;
        if (dropped == kMostDropsPerCall)
            return true;
        request = requestQueue.popFront();
        auto listeners = loadListeners.find(request.url);
        if (listeners != loadListeners.end() && !listeners->second.empty())
            break;
        forgetUrl(request.url);
    }

    LoaderSlot& slot = loaderSlots[slotIndex];
    slot.request = request;
    if (!slot.loader) {
        slot.loader = loaderFactory ? loaderFactory() : nullptr;
        if (!slot.loader) {
            slot.request.url.clear();
            failUrl(request.url);
            return false;
        }
        slot.loader->addEventListener(QXEvent::COMPLETE, QXFunction::fromMethod(this, &QXAssets::onLoaderComplete));
        slot.loader->addEventListener(QXEvent::IO_ERROR, QXFunction::fromMethod(this, &QXAssets::onLoaderError));
    }
    auto found = urlVersions.find(request.url);
    const int version = found == urlVersions.end() ? 0 : found->second;
    slot.busy = true;
    slot.version = version;
    // Cache hits and local files report inside load, and their listeners may
    // grow loaderSlots: the slot reference is not used past this call.
    QXLoader* loader = slot.loader;
    loader->load(request.url, ASSETS_URL, version);
    return true;
}

LoaderSlot* QXAssets::findSlot(const std::string& url, const QXLoader* loader)
{
    for (LoaderSlot& slot : loaderSlots)
        if (!slot.request.url.empty() && slot.request.url == url && (!loader || slot.loader == loader))
            return &slot;
    return nullptr;
}

bool QXAssets::retryFailedRequest(const std::string& url, const QXLoader* loader)
{
    LoaderSlot* slot = findSlot(url, loader);
    if (!slot)
        return false;
    if (++slot->request.tries >= kMaxAttempts)
        return false;
    retryQueue.push_back(slot->request);
    slot->request.url.clear();
    slot->busy = false;
    return true;
}

void QXAssets::onLoaderComplete(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    auto* loader = static_cast<QXLoader*>(event->target);
    Bytes bytes = shareBytes(loader->takeResult());
    if (!bytes)
        return;
    LoaderSlot* slot = findSlot(bytes->resUrl, loader);
    if (!slot)
        return;
    std::string url = bytes->resUrl;
    const LoadRequest answered = slot->request;
    const bool current = isCurrentVersion(url, slot->version);
    slot->request.url.clear();
    slot->busy = false;
    // Bytes of a version the url has left answer nobody: a newer request
    // does, and they never take the place of its bytes.
    if (!current) {
        askAgain(answered);
        return;
    }
    QXFunction completion = answered.completion;
    std::string why;
    if (!keepBytes(url, bytes, why, loader->deliveredBeyondRatio())) {
        failUrl(url, why);
        return;
    }
    completion.execute(bytes.get(), "QXByteArray");
}

void QXAssets::onLoaderError(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    std::string url = *static_cast<std::string*>(event->data);
    LoaderSlot* slot = findSlot(url, static_cast<QXLoader*>(event->target));
    if (!slot)
        return;
    // A failure of a version the url has left says nothing of the version
    // now wanted.
    if (!isCurrentVersion(url, slot->version)) {
        const LoadRequest answered = slot->request;
        slot->request.url.clear();
        slot->busy = false;
        askAgain(answered);
        return;
    }
    std::vector<QXFunction> failures;
    auto it = failureListeners.find(url);
    if (it != failureListeners.end())
        failures = it->second.inOrder();
    forgetUrl(url);
    slot->request.url.clear();
    slot->busy = false;
    for (const QXFunction& f : failures)
        f.execute(nullptr);
}

bool QXAssets::isCurrentVersion(const std::string& url, int version) const
{
    auto it = urlVersions.find(url);
    const int wanted = it == urlVersions.end() ? 0 : it->second;
    // A negative version only kept the cache out: the answer came from the
    // source, as fresh as version 0.
    return std::max(version, 0) >= wanted;
}

void QXAssets::askAgain(const LoadRequest& answered)
{
    const std::string& url = answered.url;
    if (!isPending(url))
        return;
    auto same = [&url](const LoadRequest& r) { return r.url == url; };
    if (requestQueue.contains(url) || std::any_of(retryQueue.begin(), retryQueue.end(), same) ||
        std::any_of(loaderSlots.begin(), loaderSlots.end(),
                    [&same](const LoaderSlot& s) { return s.busy && same(s.request); }))
        return;
    LoadRequest request;
    request.url = url;
    request.completion = answered.completion;
    request.priority = answered.priority;
    enqueueRequest(request);
}

void QXAssets::failUrl(const std::string& url, const std::string& why)
{
    if (why.empty())
        std::printf("IO_ERROR: %s\n", url.c_str());
    else
        std::printf("IO_ERROR: %s (%s)\n", url.c_str(), why.c_str());
    std::fflush(stdout);
    std::vector<QXFunction> failures;
    auto it = failureListeners.find(url);
    if (it != failureListeners.end())
        failures = it->second.inOrder();
    forgetUrl(url);
    ByteArrays.erase(url);
    for (const QXFunction& f : failures)
        f.execute(nullptr);
}

void QXAssets::completeLoad(void* arg)
{
    auto* raw = static_cast<QXByteArray*>(arg);
    if (!raw)
        return;
    std::string url = raw->resUrl;
    Bytes bytes = getSharedBytes(url);
    if (bytes.get() != raw) {
        // Bytes the queue does not hold may be freed by their owner while a
        // resource built from them still reads them: the queue completes
        // with a copy of its own, kept as received bytes are.
        std::string why = "out of memory";
        try {
            bytes = shareBytes(std::make_unique<QXByteArray>(*raw));
        } catch (const std::bad_alloc&) {
            bytes.reset();
        }
        if (!bytes || !keepBytes(url, bytes, why)) {
            failUrl(url, why);
            return;
        }
        raw = bytes.get();
    }
    // A listener that asks for a file the queue keeps is completed inside
    // its own call; past a few such levels the completion waits for the
    // next load step, the url pending with its listeners.
    if (mCompletionDepth >= kMostNestedCompletions) {
        if (std::find(mDeferredCompletions.begin(), mDeferredCompletions.end(), url) == mDeferredCompletions.end())
            mDeferredCompletions.push_back(url);
        return;
    }
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } nested(mCompletionDepth);

    mBuildError.clear();
    const char* resourceClass = "QXByteArray";
    void* resource = nullptr;
    try {
        resource = RES_PUSH ? static_cast<void*>(raw) : onFileLoaded(bytes, url, &resourceClass);
    } catch (const std::bad_alloc&) {
        // A file too large for the memory left fails as any unbuildable one.
        mBuildError = "out of memory";
        resource = nullptr;
    }
    // A file that cannot be built must not stay pending for ever: its waiters
    // learn of it through the failure listeners.
    if (!resource) {
        std::string why;
        why.swap(mBuildError);
        failUrl(url, why);
        return;
    }
    std::vector<QXFunction> listeners;
    auto it = loadListeners.find(url);
    if (it != loadListeners.end())
        listeners = it->second.inOrder();
    std::vector<QXFunction> failures;
    auto failing = failureListeners.find(url);
    if (failing != failureListeners.end())
        failures = failing->second.inOrder();
    forgetUrl(url);
    // A listener may remove the resource, delete it or free what the next
    // listener reads: every such free waits until the engine has left this
    // call, so the others still get a live resource.
    QXLifetime::CallScope listening;
    // A listener is where most files are read (a scene, a layout, a story,
    // an effect build from what arrived): one that runs out of memory has
    // failed to load the file, and its url fails as a file that cannot be
    // built does, with the error line and the failure listeners it had. The
    // other listeners still get the resource.
    bool outOfMemory = false;
    mCompleting.push_back({&url, &failures});
    struct Completed {
        std::vector<Completing>& stack;
        ~Completed() { stack.pop_back(); }
    } completed{mCompleting};
    for (const QXFunction& f : listeners) {
        try {
            f.execute(resource, resourceClass);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const std::length_error&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        reportListenerFailure(url, failures);
}

std::vector<QXFunction> QXAssets::completionFailures(const std::string& url) const
{
    if (mCompleting.empty() || *mCompleting.back().url != url)
        return {};
    return *mCompleting.back().failures;
}

void QXAssets::reportListenerFailure(const std::string& url, const std::vector<QXFunction>& failures)
{
    std::printf("IO_ERROR: %s (out of memory)\n", url.c_str());
    std::fflush(stdout);
    for (const QXFunction& f : failures)
        f.execute(nullptr);
}

bool QXAssets::completeDeferred()
{
    // A url completed here once this frame waits for the next one: a
    // listener that asks for its own url again gets one round a frame, not
    // as many as the frame's budget holds. Only such urls are passed over.
    for (size_t at = 0; at < mDeferredCompletions.size();) {
        const std::string url = mDeferredCompletions[at];
        // Removed, failed or completed by a later request meanwhile.
        Bytes bytes = getSharedBytes(url);
        if (!bytes || !isPending(url)) {
            mDeferredCompletions.erase(mDeferredCompletions.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        if (mDeferredServed.count(url)) {
            ++at;
            continue;
        }
        mDeferredCompletions.erase(mDeferredCompletions.begin() + static_cast<std::ptrdiff_t>(at));
        mDeferredServed.insert(url);
        completeLoad(bytes.get());
        return true;
    }
    return false;
}

void* QXAssets::buildObject(const ObjectBuilder* builder, std::map<std::string, QXObject*>& table, const Bytes& bytes,
                            const std::string& url)
{
    if (QXObject* known = find(table, url))
        return known;
    if (!builder || !*builder)
        return nullptr;
    QXObject* object = nullptr;
    try {
        object = (*builder)(bytes, url);
    } catch (const std::exception& e) {
        // A builder that refuses a damaged file says why; the failure line
        // carries it.
        mBuildError = e.what();
        object = nullptr;
    } catch (...) {
        object = nullptr;
    }
    if (object) {
        table[url] = object;
        // The queue frees what its tables hold; a script's delete of it only
        // lets go of the script's value.
        object->setOwnedByEngine(true);
    }
    return object;
}

void* QXAssets::onFileLoaded(const Bytes& bytes, const std::string& url, const char** resourceClass)
{
    const char* ignored = nullptr;
    const char*& cls = resourceClass ? *resourceClass : ignored;
    cls = nullptr;
    // What buildObject returns is an engine object of the table's class
    // (the queue's getters hand it out as that class too).
    auto object = [&cls](void* built, const char* tableClass) {
        if (built)
            cls = scriptClassOf(static_cast<QXObject*>(built), tableClass);
        return built;
    };
    auto raw = [&cls](QXByteArray* data) {
        cls = "QXByteArray";
        return data;
    };
    if (!bytes)
        return nullptr;
    bytes->setPosition(0);
    std::string ext = QXUtils::getPostfix(url);
    if (ext == ".mesh")
        return object(buildObject(builderFor(ext), Meshes, bytes, url), "QXMesh");
    if (ext == ".skeleton")
        return object(buildObject(builderFor(ext), Skeletons, bytes, url), "QXSkeleton");
    if (ext == ".map")
        return object(buildObject(builderFor(ext), Maps, bytes, url), "QXMap");
    if (ext == ".terrain")
        return object(buildObject(builderFor(ext), TerrainObjs, bytes, url), "QXTerrainObj");
    if (ext == ".pack") {
        if (url.find("scripts") != std::string::npos)
            return raw(bytes.get());
        cls = "QXPackFile";
        if (QXPackFile* known = find(PackFiles, url))
            return known;
        return buildPack(bytes, url);
    }
    if (AssetKind::isText(ext)) {
        // A text larger than the memory left is a failed load.
        try {
            return buildText(bytes, url, &cls);
        } catch (const std::bad_alloc&) {
            LineTexts.erase(url);
            return nullptr;
        }
    }
    if (AssetKind::isTexture(ext))
        return object(buildObject(builderFor(ext), Textures, bytes, url), "QXTexture");
    if (AssetKind::isDocument(ext)) {
        cls = "QXXML";
        if (QXXML* known = getXML(url))
            return known;
        QXXML* xml = nullptr;
        try {
            xml = buildXML(bytes);
        } catch (...) {
            xml = nullptr;
        }
        if (xml)
            XMLs[url] = xml;
        return xml;
    }
    return raw(bytes.get());
}

void* QXAssets::buildText(const Bytes& bytes, const std::string& url, const char** resourceClass)
{
    const char*& cls = *resourceClass;
    if (LineTexts.count(url)) {
        if (QXConfigFile* config = find(configFiles, url)) {
            cls = "QXConfigFile";
            return config;
        }
        if (QXObject* set = find(AnimationSets, url)) {
            cls = scriptClassOf(set, "QXAnimationSet");
            return set;
        }
    }
    const uint8_t* data = bytes->data();
    const std::string_view text(data ? reinterpret_cast<const char*>(data) : "", data ? bytes->getLength() : 0);
    if (text.size() > QXTextLines::kMaxTextBytes) {
        mBuildError = "a text file is read up to " + std::to_string(QXTextLines::kMaxTextBytes) + " bytes";
        return nullptr;
    }
    // The lines are cut where the bytes lie, into one block (not a string a
    // line). The readers below hold them: the reader may run scripts that
    // change the table.
    const std::shared_ptr<const QXTextLines> lines = std::make_shared<const QXTextLines>(text);
    LineTexts[url] = lines;

    if (!lines->empty() && QXConfigFile::isHeader((*lines)[0])) {
        auto config = std::make_unique<QXConfigFile>();
        config->parse(*lines, url, "");
        QXConfigFile*& entry = configFiles[url];
        entry = config.release();
        cls = "QXConfigFile";
        return entry;
    }
    // Without the animation-set reader the text is still served as lines
    // (getLineText) and the listeners receive the raw bytes.
    if (!mLinesBuilder) {
        cls = "QXByteArray";
        return bytes.get();
    }
    QXObject* set = nullptr;
    try {
        set = mLinesBuilder(*lines, url);
    } catch (...) {
        set = nullptr;
    }
    if (set) {
        AnimationSets[url] = set;
        cls = scriptClassOf(set, "QXAnimationSet");
    }
    return set;
}

bool QXAssets::scanPack(const QXByteArray& bytes, const std::string& url, std::vector<PackEntry>& entries)
{
    const std::string folder = QXUtils::trimFilename(url);
    // Walk the whole pack before anything is registered: a damaged pack fails
    // as one, instead of leaving half of its names pending.
    entries.clear();
    PackRecordReader reader(bytes.data(), bytes.getLength());
    PackRecordReader::Record record;
    for (;;) {
        PackRecordReader::Result r = reader.next(record);
        if (r == PackRecordReader::Result::End)
            return true;
        if (r == PackRecordReader::Result::Corrupt) {
            if (reader.why().empty())
                return false;
            std::printf("PACK_ERROR: %s: %s at byte %zu\n", url.c_str(), reader.why().c_str(), reader.offset());
            std::fflush(stdout);
            return false;
        }
        if (record.name.empty())
            continue;
        PackEntry entry;
        entry.fullName = PackEntryName::resolve(folder, record.name);
        entry.offset = record.dataOffset;
        entry.length = record.dataLength;
        entries.push_back(std::move(entry));
    }
}

void QXAssets::registerPack(QXPackFile* pack, const std::vector<PackEntry>& entries, bool inflateNow)
{
    for (const PackEntry& entry : entries) {
        if (!isPending(entry.fullName))
            loadListeners[entry.fullName];
        pack->addFile(entry.fullName);
    }
    // The listeners of each record may delete the pack (it is then dead
    // at once): the records left stay pending, as after any failed pack.
    const Bytes bytes = pack->getSharedData();
    QXWeakRef<QXPackFile> alive(pack);
    if (inflateNow) {
        for (const PackEntry& entry : entries) {
            if (!alive)
                break;
            bytes->setPosition(static_cast<uint32_t>(entry.offset));
            putFile(*bytes, entry.length, entry.fullName, pack);
        }
    }
    bytes->setPosition(0);
}

void* QXAssets::buildPack(const Bytes& bytes, const std::string& url)
{
    std::string folder = QXUtils::trimFilename(url);
    std::vector<PackEntry> entries;
    if (!scanPack(*bytes, url, entries))
        return nullptr;
    auto* pack = new QXPackFile(bytes, url);
    PackFiles[url] = pack;
    QXWeakRef<QXPackFile> alive(pack);
    registerPack(pack, entries, !STEP_LOADED);
    // Deleted by a listener of one of its records: the pack's own url fails.
    if (!alive)
        return nullptr;
    if (STEP_LOADED)
        QXPackStepLoad::start(pack, folder);
    return pack;
}

QXPackFile* QXAssets::readStartPack(const Bytes& bytes, const std::string& startPath)
{
    if (!bytes)
        return nullptr;
    bytes->setPosition(0);
    std::vector<PackEntry> entries;
    if ((startPath.find("scripts") != std::string::npos && !descramblePack(*bytes)) ||
        !scanPack(*bytes, startPath, entries)) {
        std::printf("IO_ERROR: %s\n", startPath.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    auto* pack = new QXPackFile(bytes, startPath);
    registerPack(pack, entries, true);
    return pack;
}

void QXAssets::putFile(QXByteArray& reader, uint32_t length, const std::string& name, QXPackFile* pack)
{
    if (name.empty())
        return;
    const uint32_t start = reader.getPosition();
    reader.setPosition(start <= reader.getLength() && reader.getLength() - start >= length ? start + length
                                                                                           : reader.getLength());
    // Read at once: the caller's reader outlives the call.
    const std::shared_ptr<const QXByteArray> source(std::shared_ptr<void>(), &reader);
    std::unique_ptr<PackRecordInflater> inflater = beginRecord(source, start, length, name, pack);
    if (!inflater)
        return;
    inflater->run();
    finishRecord(name, *inflater, pack);
}

std::unique_ptr<PackRecordInflater> QXAssets::beginRecord(const std::shared_ptr<const QXByteArray>& source,
                                                          size_t offset, uint32_t length, const std::string& name,
                                                          QXPackFile* pack)
{
    if (name.empty())
        return nullptr;
    if (!source || !source->data() || offset > source->getLength() || source->getLength() - offset < length) {
        if (isPending(name))
            failUrl(name);
        return nullptr;
    }
    if (!isPending(name))
        return nullptr;
    // Each record is bounded by the platform's inflate limit, by what it
    // holds (a ratio plus an allowance, taken from the one allowance all
    // kept files share), and by what a pack inflates to and what the queue
    // holds in all: a small pack of many records must not ask for more
    // memory than those allow. The tightest bound names the refusal.
    uint64_t room = std::min<uint64_t>(Win32Platform::inflateLimit(), QXByteArray::kMaxSize);
    std::string why = "a record inflates to at most " + std::to_string(room) + " bytes";
    auto bound = [&room, &why](uint64_t limit, std::string reason) {
        if (limit < room) {
            room = limit;
            why = std::move(reason);
        }
    };
    const uint64_t allowance = std::min(limits.inflateAllowance, sharedAllowanceLeft(name));
    bound(
        inflationRoom(length, limits.inflateRatio, allowance),
        "it inflates past " + std::to_string(limits.inflateRatio) + " bytes per byte it holds, plus " +
            (allowance < limits.inflateAllowance ? "the " + std::to_string(allowance) + " bytes left of the " +
                                                       std::to_string(limits.sharedAllowance) + " all files held share"
                                                 : std::to_string(allowance)));
    // The record is kept at what its kind builds of each byte.
    const uint64_t held = ByteArrays.totalBytes() - ByteArrays.bytesOf(name) + HttpDownload::heldBytes();
    bound(held < limits.keptBytes ? (limits.keptBytes - held) / AssetKind::builtBytesPerByte(QXUtils::getPostfix(name))
                                  : 0,
          "the files held decoded would pass " + std::to_string(limits.keptBytes) + " bytes");
    if (pack) {
        const uint64_t packed = pack->inflatedBytes();
        bound(packed < limits.packBytes ? limits.packBytes - packed : 0,
              "its pack's files would pass " + std::to_string(limits.packBytes) + " bytes");
    }
    if (room == 0) {
        failUrl(name, why);
        return nullptr;
    }
    try {
        auto inflater = std::make_unique<PackRecordInflater>(source, offset, length, room);
        inflater->setPastRoomReason(why);
        return inflater;
    } catch (const std::bad_alloc&) {
        failUrl(name, "out of memory");
        return nullptr;
    }
}

void QXAssets::finishRecord(const std::string& name, PackRecordInflater& inflater, QXPackFile* pack)
{
    std::string why;
    // Removed, failed or delivered by other means while it inflated.
    if (!isPending(name))
        return;
    switch (inflater.state()) {
    case PackRecordInflater::State::Done:
        break;
    case PackRecordInflater::State::Failed:
        switch (inflater.failure()) {
        case PackRecordInflater::Failure::PastRoom:
            failUrl(name, inflater.pastRoomReason());
            return;
        case PackRecordInflater::Failure::OutOfMemory:
            failUrl(name, "out of memory");
            return;
        default:
            failUrl(name, "damaged");
            return;
        }
    default:
        // Not finished: nothing to hand over yet.
        return;
    }
    Bytes bytes;
    try {
        bytes = shareBytes(inflater.take());
    } catch (const std::bad_alloc&) {
        failUrl(name, "out of memory");
        return;
    }
    if (!bytes) {
        failUrl(name, "damaged");
        return;
    }
    bytes->resUrl = name;
    const uint64_t earned = inflationRoom(inflater.recordLength(), limits.inflateRatio);
    const uint64_t size = bytes->capacity();
    if (!keepBytes(name, bytes, why, size > earned ? size - earned : 0)) {
        failUrl(name, why);
        return;
    }
    if (pack)
        pack->addInflated(size);
    completeLoad(bytes.get());
}

std::string QXAssets::statisticsText() const
{
    std::vector<const LoaderSlot*> active;
    for (const LoaderSlot& slot : loaderSlots)
        if (slot.loader && slot.busy && !slot.request.url.empty())
            active.push_back(&slot);
    std::size_t n = active.size() + requestQueue.size() + retryQueue.size();
    if (n == 0)
        return std::string();
    std::string text;
    char line[160];
    auto add = [&](const LoadRequest& request) {
        std::snprintf(line, sizeof line, ":[%.2fK][%.2fK][%d]\n", request.bytesLoaded / 1024.0,
                      request.bytesTotal / 1024.0, request.priority);
        text += request.url;
        text += line;
    };
    std::snprintf(line, sizeof line, "totalLoadThreads: %d[%.2fM][%.2fK/S]\n", static_cast<int>(n),
                  totalBytes / 1048576.0, (totalBytes - lastTotalBytes) / 512.0);
    text += line;
    std::snprintf(line, sizeof line, "LoadQueues: %d\n", static_cast<int>(active.size()));
    text += line;
    for (const LoaderSlot* slot : active)
        add(slot->request);
    std::snprintf(line, sizeof line, "LoadFailures: %d\n", static_cast<int>(retryQueue.size()));
    text += line;
    for (const LoadRequest& request : retryQueue)
        add(request);
    std::snprintf(line, sizeof line, "LoadThreads: %d\n", static_cast<int>(requestQueue.size()));
    text += line;
    for (const LoadRequest& request : requestQueue)
        add(request);
    return text;
}

void QXAssets::printStatistics(void*)
{
    if (!DEBUGGER) {
        if (mOverlay && mOverlay->hide)
            mOverlay->hide();
        // Called from the call's own firing: the scheduler lets it go after.
        if (QXFunctionCall* call = statsCall.get())
            call->repeatCount = 1;
        statsCall.reset();
        return;
    }
    std::string text = statisticsText();
    lastTotalBytes = totalBytes;
    if (!mOverlay)
        return;
    if (text.empty()) {
        if (mOverlay->hide)
            mOverlay->hide();
    } else if (mOverlay->show) {
        mOverlay->show(text);
    }
}

void QXAssets::dispose()
{
    // A load listener may dispose the queue from inside its loader's own
    // event: that loader goes once its dispatch has ended.
    std::vector<LoaderSlot> slots;
    slots.swap(loaderSlots);
    // Every transfer is told to stop before any is waited for, so ending
    // with many stalled downloads takes as long as ending with one.
    for (LoaderSlot& slot : slots) {
        if (auto* loader = dynamic_cast<Win32Loader*>(slot.loader))
            loader->cancelDownload();
    }
    for (LoaderSlot& slot : slots) {
        if (slot.loader)
            slot.loader->release();
    }
}

std::string QXAssets::adjustUrl(const std::string& url)
{
    if (url.compare(0, ASSETS_URL.size(), ASSETS_URL) == 0)
        return url.substr(ASSETS_URL.size());
    return url;
}

std::string QXAssets::appendUrl(const std::string& url)
{
    return !url.empty() && url[0] == '/' ? ASSETS_URL + url : url;
}

bool QXAssets::setLoaderCount(int n)
{
    if (n > kMaxLoaderCount)
        return false;
    if (n > 0 && static_cast<size_t>(n) > loaderSlots.size())
        loaderSlots.resize(static_cast<size_t>(n));
    return true;
}

QXByteArray* QXAssets::getByteArray(const std::string& url) const
{
    return getSharedBytes(url).get();
}

QXAssets::Bytes QXAssets::getSharedBytes(const std::string& url) const
{
    auto it = ByteArrays.find(url);
    return it == ByteArrays.end() ? Bytes() : it->second;
}

void QXAssets::dropDeletedDocuments()
{
    for (auto it = XMLs.begin(); it != XMLs.end();)
        it = it->second.get() ? std::next(it) : XMLs.erase(it);
}

QXXML* QXAssets::getXML(const std::string& url) const
{
    auto it = XMLs.find(url);
    return it == XMLs.end() ? nullptr : it->second.get();
}

const QXTextLines* QXAssets::getLineText(const std::string& url) const
{
    auto it = LineTexts.find(url);
    return it == LineTexts.end() ? nullptr : it->second.get();
}

bool QXAssets::descramblePack(QXByteArray& bytes)
{
    std::vector<uint8_t> pack;
    try {
        if (!bytes.data() ||
            !ScriptPackWrap::unwrap(bytes.data(), bytes.getLength(), pack, Win32Platform::inflateLimit()) ||
            pack.size() > QXByteArray::kMaxSize)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!bytes.init(static_cast<uint32_t>(pack.size())))
        return false;
    std::copy(pack.begin(), pack.end(), bytes.data());
    return true;
}

void QXAssets::DUMP(const std::string& kind)
{
    QXAssets* a = instance;
    if (!a)
        return;
    a->dropDeletedDocuments();
    struct Table {
        const char* name;
        size_t count;
        std::vector<std::string> keys;
    };
    auto keysOf = [](const auto& table) {
        std::vector<std::string> keys;
        for (const auto& entry : table)
            keys.push_back(entry.first);
        return keys;
    };
    // The terrain cache belongs to the world library and the particle
    // recordings to the particle library; without them both count 0.
    std::vector<std::string> terrains;
    if (a->mTerrains && a->mTerrains->urls)
        terrains = a->mTerrains->urls();
    std::vector<std::string> templetes;
    if (a->mParticleTempletes && a->mParticleTempletes->urls)
        templetes = a->mParticleTempletes->urls();
    std::vector<Table> tables = {
        {"LineTexts", a->LineTexts.size(), keysOf(a->LineTexts)},
        {"ByteArrays", a->ByteArrays.size(), keysOf(a->ByteArrays)},
        {"Textures", a->Textures.size(), keysOf(a->Textures)},
        {"AnimationSets", a->AnimationSets.size(), keysOf(a->AnimationSets)},
        {"Meshes", a->Meshes.size(), keysOf(a->Meshes)},
        {"Skeletons", a->Skeletons.size(), keysOf(a->Skeletons)},
        {"XMLs", a->XMLs.size(), keysOf(a->XMLs)},
        {"Maps", a->Maps.size(), keysOf(a->Maps)},
        {"TerrainObjs", a->TerrainObjs.size(), keysOf(a->TerrainObjs)},
        {"PackFiles", a->PackFiles.size(), keysOf(a->PackFiles)},
        {"Terrains", terrains.size(), terrains},
        {"ParticleTempletes", templetes.size(), templetes},
    };
    for (const Table& t : tables) {
        if (kind.empty()) {
            if (t.count != 0)
                std::printf("%s\t%d\n", t.name, static_cast<int>(t.count));
        } else if (kind == t.name) {
            std::printf("%s\t%d\n", t.name, static_cast<int>(t.count));
            for (const std::string& key : t.keys)
                std::printf("%s\n", key.c_str());
        }
    }
    std::fflush(stdout);
}
