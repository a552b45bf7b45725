/*
 * Brings a model together from resources that arrive at different times and keeps its pose in step
 * with an animation clock. A mesh, cached or queued, ends in meshArrived; once it is complete,
 * onMeshLoaded builds the render chunks and asks for their textures. An animation set resolves the
 * current animation name, and the resolved animation decides which skeleton to load. setFrameID
 * then decides whether there is a pose to draw. Events and arriving textures can run scripts that
 * replace the mesh or delete the movable, so several methods check that it is still alive before
 * they go on.
 */
#include "model/QXMovable.h"

#include "assets/QXAssets.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"
#include "model/QXAnimationSet.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "model/QXRibbon.h"
#include "model/QXSkeleton.h"

QX_DEFINE_TYPE(QXMovable, QXObj3D)

const std::string QXMovable::ANIM_IDLE = "idle";
const std::string QXMovable::ANIM_WALK = "walk";
const std::string QXMovable::ANIM_RUN = "run";
const std::string QXMovable::ANIM_ATTACK = "attack";
const std::string QXMovable::ANIM_ATTACK_IDLE = "attack_idle";
const std::string QXMovable::ANIM_ATTACK_RUN = "attack_run";
const std::string QXMovable::ANIM_ATTACK_IN = "attack_in";
const std::string QXMovable::ANIM_ATTACK_OUT = "attack_out";
const std::string QXMovable::ANIM_HURT = "hurt";
const std::string QXMovable::ANIM_DEAD = "dead";
const std::string QXMovable::ANIM_RIDE = "ride";

namespace {

// The word "null" as an animation name or skeleton file stands for no skeletal animation.
// loadAnimSkeleton then loads nothing, and setFrameID counts the pose as ready without a skeleton.
const std::string kNull = "null";

}  // namespace

QXMovable::QXMovable()
{
    autoDispose = false;
}

QXMovable::~QXMovable()
{
    // The asset queue and the mesh can outlive this object while holding callbacks bound to it, so
    // these are withdrawn before the members go.
    cancelLoad(pendingMeshUrl, &QXMovable::onMeshArrived);
    cancelLoad(pendingSkeletonUrl, &QXMovable::onSkeletonArrived);
    cancelLoad(pendingAnimSetUrl, &QXMovable::onAnimSetArrived);
    if (QXMesh* held = mesh.get())
        held->removeEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(this, &QXMovable::onMeshLoaded));
    clearRenderChunks();
}

bool QXMovable::stillAwaits(const std::string& pending, const std::string& url, void (QXMovable::*handler)(void*))
{
    if (url != pending)
        return false;
    QXAssets* assets = QXAssets::instance;
    // An empty url that matches an empty pending field counts as answered, so asking for "" while
    // nothing is pending changes nothing. Without an asset queue the pending url is also taken as
    // answered, since nobody could load it.
    return url.empty() || !assets || assets->isWaiting(url, QXFunction::fromMethod(this, handler));
}

void QXMovable::cancelLoad(std::string& url, void (QXMovable::*handler)(void*))
{
    if (url.empty())
        return;
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(url, QXFunction::fromMethod(this, handler));
    // The caller's pending field is passed by reference; clearing it records that no load is in
    // flight.
    url.clear();
}

void QXMovable::clearRenderChunks()
{
    // The movable owns its render chunks: disposed (textures and buffer let
    // go), then freed. A script may replace the mesh from inside a chunk's
    // texture request (a texture arriving at once runs the scripts waiting
    // for it): the chunk goes once the engine has left it.
    std::vector<QXRenderChunk*> chunks;
    // The member list is emptied first, so whatever a dispose sets off finds no render chunks
    // here, and the loop walks a local list that nothing else can change.
    chunks.swap(renderChunks);
    for (QXRenderChunk* chunk : chunks) {
        chunk->dispose();
        QXLifetime::free(chunk);
    }
}

void QXMovable::joinScheduler()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->addAnimatable(this);
}

void QXMovable::leaveScheduler()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);
}

void QXMovable::dispose()
{
    reset();
    // Raised after the reset, so listeners find the mesh, skeleton and animation set already let
    // go.
    QXEvent event(this, QXObjEvent::OBJ_DISPOSE);
    dispatch(&event);
    QXDisplayContainer::dispose();
}

// Returns the movable to its state before any mesh, but keeps the skin, load priority, play speed,
// queued next animation and meshStem. setMesh relies on the last, as it writes the new stem before
// it calls this.
void QXMovable::reset()
{
    cancelLoad(pendingMeshUrl, &QXMovable::onMeshArrived);
    cancelLoad(pendingSkeletonUrl, &QXMovable::onSkeletonArrived);
    cancelLoad(pendingAnimSetUrl, &QXMovable::onAnimSetArrived);
    // The listener has to come off while the mesh is still held, since mesh.reset() below gives up
    // the pointer needed to reach it.
    if (QXMesh* held = mesh.get())
        held->removeEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(this, &QXMovable::onMeshLoaded));
    clearRenderChunks();
    mesh.reset();
    skeleton.reset();
    animSet.reset();
    animState.clear();
    shownFrame = 0;
    poseReady = false;
    frameShown = false;
    chunksBuilt = false;
    texturesReady = false;
    axisBox.reset();
    leaveScheduler();
}

std::string QXMovable::getMeshUrl() const
{
    QXMesh* held = mesh.get();
    return held ? held->url : std::string();
}

void QXMovable::setMesh(const std::string& url, bool withAnimSet)
{
    if (stillAwaits(pendingMeshUrl, url, &QXMovable::onMeshArrived))
        return;
    // Both early returns skip the animation set as well, even when withAnimSet is true.
    if (mesh && mesh->url == url)
        return;
    meshStem = QXUtils::trimPostfix(url);
    cancelLoad(pendingMeshUrl, &QXMovable::onMeshArrived);
    // Replacing a mesh drops the old skeleton, animation set and clock too. With no mesh held yet
    // there is no reset, so an animation set that was asked for first survives.
    if (mesh)
        reset();
    QXAssets* assets = QXAssets::instance;
    QXMesh* cached = assets ? dynamic_cast<QXMesh*>(assets->getMesh(url)) : nullptr;
    if (!cached) {
        mesh.reset();
        // onMeshArrived looks the mesh up by this field, so it is filled in before the load is
        // requested.
        pendingMeshUrl = url;
        if (assets)
            assets->loadFile(url, QXFunction::fromMethod(this, &QXMovable::onMeshArrived), loadPriority);
    }
    if (cached) {
        // meshArrived raises an event whose listeners may delete this movable; without the check
        // the lines below would read freed members.
        QXWeakRef<QXMovable> alive(this);
        meshArrived(cached);
        if (!alive)
            return;
    }
    // A stem of a/b asks for a/b.txt.
    if (withAnimSet)
        setAnimSet(meshStem + ".txt");
}

// The resource is taken from the asset queue's table by the url asked for,
// not from the argument, which is whatever the url's kind built.
void QXMovable::onMeshArrived(void*)
{
    QXAssets* assets = QXAssets::instance;
    // If the url did not yield a mesh, the pending url stays set. stillAwaits then finds out from
    // the queue whether this handler is still waiting, so the same url can be asked for again.
    QXMesh* arrived = assets ? dynamic_cast<QXMesh*>(assets->getMesh(pendingMeshUrl)) : nullptr;
    if (arrived)
        meshArrived(arrived);
}

// Shared end of the cached and the queued path. The mesh may still be reading its records here, so
// building render chunks can be put off until its OBJ_LOADED.
void QXMovable::meshArrived(QXMesh* arrived)
{
    mesh.reset(arrived);
    axisBox.mergeBox(arrived->axisBox);
    boundBoxStale = true;
    // Cleared before the event, so a listener that calls setMesh sees no load in flight.
    pendingMeshUrl.clear();
    inited = true;
    QXWeakRef<QXMovable> alive(this);
    QXEvent event(this, QXObjEvent::ENT_LOAD_MESH);
    dispatch(&event);
    // A listener may have deleted the movable or put another mesh in place; in either case the
    // arrived mesh is no longer this movable's concern.
    if (!alive || mesh.get() != arrived)
        return;
    if (arrived->isLoaded())
        onMeshLoaded(nullptr);
    else
        arrived->addEventListener(QXObjEvent::OBJ_LOADED, QXFunction::fromMethod(this, &QXMovable::onMeshLoaded));
}

void QXMovable::onMeshLoaded(void* arg)
{
    // The argument is the dispatcher's event, or null on a direct call. With an event the listener
    // is removed first, so it runs once per mesh.
    if (auto* event = static_cast<QXEvent*>(arg)) {
        if (event->target)
            event->target->removeEventListener(event->type, QXFunction::fromMethod(this, &QXMovable::onMeshLoaded));
    }
    QXMesh* held = mesh.get();
    // chunksBuilt makes a repeated call harmless; otherwise each piece would get a second render
    // chunk.
    if (chunksBuilt || !held || !held->isLoaded())
        return;
    for (size_t i = 0; i < held->chunks.size(); ++i) {
        const QXChunk* chunk = held->chunks[i];
        // Chunks without vertices or indices have nothing to draw and are left out, so positions
        // in renderChunks differ from those in the mesh and chunkIndex keeps the link. With chunk
        // 1 of three empty, the two render chunks carry indices 0 and 2.
        if (chunk->vertexCount != 0 && chunk->indexCount != 0) {
            auto* renderChunk = new QXRenderChunk();
            renderChunk->chunkIndex = static_cast<int>(i);
            renderChunks.push_back(renderChunk);
        }
    }
    for (size_t i = 0; i < held->ribbons.size(); ++i) {
        // A ribbon with 0 or 1 segments gets no render chunk.
        if (held->ribbons[i]->segments > 1) {
            auto* renderChunk = new QXRenderChunk();
            renderChunk->ribbonIndex = static_cast<int>(i);
            renderChunks.push_back(renderChunk);
        }
    }
    updateTextures();
    chunksBuilt = true;
}

void QXMovable::updateTextures()
{
    QXMesh* held = mesh.get();
    const std::string folder = held ? QXUtils::trimFilename(held->url) : std::string();
    // A skin material replaces the texture of every piece and is used as a path of its own;
    // textures named by the mesh are looked for in the mesh's folder.
    const std::string material = QXUtils::trimPostfix(skinMtrl);
    // By index: a texture arriving at once runs scripts, which may replace
    // the mesh and with it the list.
    for (std::size_t i = 0; i < renderChunks.size(); ++i) {
        QXRenderChunk* renderChunk = renderChunks[i];
        std::string source;
        if (!material.empty()) {
            source = material;
        } else if (held) {
            std::string texture;
            if (renderChunk->chunkIndex >= 0 && static_cast<size_t>(renderChunk->chunkIndex) < held->chunks.size())
                texture = held->chunks[static_cast<size_t>(renderChunk->chunkIndex)]->texture;
            else if (renderChunk->ribbonIndex >= 0 &&
                     static_cast<size_t>(renderChunk->ribbonIndex) < held->ribbons.size())
                texture = held->ribbons[static_cast<size_t>(renderChunk->ribbonIndex)]->texture;
            const std::string stem = QXUtils::trimPostfix(texture);
            if (!stem.empty())
                source = folder + stem;
        }
        // Without a name the render chunk keeps the texture it has.
        if (source.empty())
            continue;
        // With folder f/, stem skin and skinID 2 the request is f/skin_2.png; a skinID of 0 or
        // less gives f/skin.png.
        if (skinID > 0)
            source += "_" + std::to_string(skinID);
        renderChunk->setTexture(source + ".png", loadPriority);
    }
    // Makes checkTexturesReady look through the render chunks again.
    texturesReady = false;
}

bool QXMovable::checkTexturesReady()
{
    if (!chunksBuilt)
        return false;
    if (texturesReady || QXAssets::FOR_EDITOR)
        return true;
    // A mesh without render chunks passes this loop and is ready at once. A positive result is
    // remembered until updateTextures or reset clears it, which spares the scan on later calls.
    for (const QXRenderChunk* renderChunk : renderChunks) {
        if (!renderChunk->getTexture())
            return false;
    }
    texturesReady = true;
    return true;
}

void QXMovable::setSkinID(int id, const std::string& material)
{
    skinID = id;
    skinMtrl = material;
    // Before the mesh is complete there are no render chunks and this asks for nothing;
    // onMeshLoaded applies the stored skin later.
    updateTextures();
}

void QXMovable::setAnimSet(const std::string& url)
{
    if (stillAwaits(pendingAnimSetUrl, url, &QXMovable::onAnimSetArrived))
        return;
    if (QXAnimationSet* held = animSet.get()) {
        if (held->resUrl == url)
            return;
    }
    cancelLoad(pendingAnimSetUrl, &QXMovable::onAnimSetArrived);
    QXAssets* assets = QXAssets::instance;
    auto* cached = assets ? dynamic_cast<QXAnimationSet*>(assets->getAnimationSet(url)) : nullptr;
    if (cached) {
        animSetArrived(cached);
        return;
    }
    // The old set is let go before the new one arrives, so in between the time and frame getters
    // answer 0 and advance has no animation to play. With a cached set there is no such gap.
    animSet.reset();
    pendingAnimSetUrl = url;
    if (assets)
        assets->loadFile(url, QXFunction::fromMethod(this, &QXMovable::onAnimSetArrived), loadPriority);
}

void QXMovable::onAnimSetArrived(void*)
{
    QXAssets* assets = QXAssets::instance;
    auto* arrived = assets ? dynamic_cast<QXAnimationSet*>(assets->getAnimationSet(pendingAnimSetUrl)) : nullptr;
    if (arrived)
        animSetArrived(arrived);
}

void QXMovable::animSetArrived(QXAnimationSet* arrived)
{
    pendingAnimSetUrl.clear();
    animSet = arrived;
    // The event is raised only if the movable outlives updateAnimSet.
    QXWeakRef<QXMovable> alive(this);
    updateAnimSet();
    if (!alive)
        return;
    QXEvent event(this, QXObjEvent::ENT_LOAD_ANIMSET);
    dispatch(&event);
}

void QXMovable::updateAnimSet()
{
    QXAnimationSet* set = animSet.get();
    if (!set)
        return;
    // A name chosen before the set arrived is kept, and the set's first animation fills in only
    // when there is none. A set whose first animation is "null" overrides even a chosen name.
    if (animState.name.empty() || set->firstAnimName == kNull)
        animState.name = set->firstAnimName;
    if (!animState.name.empty() && animState.resolve(this, set))
        joinScheduler();
    if (QXAnimation* anim = animState.anim.get())
        loadAnimSkeleton(anim);
}

void QXMovable::loadAnimSkeleton(QXAnimation* anim)
{
    // The outgoing skeleton, its frame and the start time are saved for the cross-fade. This has
    // to come before loadSkeleton, which drops the skeleton and overwrites shownFrame.
    if (openBlend && skeleton) {
        prevSkeleton = skeleton.get();
        prevFrame = shownFrame;
        QXScheduler* scheduler = QXScheduler::instance();
        blendStart = scheduler ? ScriptNumber::toInteger<int>(scheduler->getRunningTime()) : 0;
    }
    // A stem of a/b and a skeleton file _walk ask for a/b_walk.skeleton. For "null" the current
    // skeleton stays in place.
    if (anim->skeletonFile != kNull)
        loadSkeleton(meshStem + anim->skeletonFile + ".skeleton");
}

void QXMovable::loadSkeleton(const std::string& url)
{
    if (stillAwaits(pendingSkeletonUrl, url, &QXMovable::onSkeletonArrived))
        return;
    if (skeleton && skeleton->url == url)
        return;
    cancelLoad(pendingSkeletonUrl, &QXMovable::onSkeletonArrived);
    // shownFrame moves to the clock's frame although nothing has been posed yet. Clearing
    // frameShown keeps setFrameID from skipping that same frame as already shown.
    shownFrame = static_cast<int>(poseSource()->animState.frame);
    frameShown = false;
    skeleton.reset();
    QXAssets* assets = QXAssets::instance;
    auto* cached = assets ? dynamic_cast<QXSkeleton*>(assets->getSkeleton(url)) : nullptr;
    if (cached) {
        skeleton.reset(cached);
        return;
    }
    // Only a skeleton that has to be loaded clears the flag here; with a cached one it keeps its
    // value until the next setFrameID.
    poseReady = false;
    pendingSkeletonUrl = url;
    if (assets)
        assets->loadFile(url, QXFunction::fromMethod(this, &QXMovable::onSkeletonArrived), loadPriority);
}

void QXMovable::onSkeletonArrived(void*)
{
    QXAssets* assets = QXAssets::instance;
    auto* arrived = assets ? dynamic_cast<QXSkeleton*>(assets->getSkeleton(pendingSkeletonUrl)) : nullptr;
    if (!arrived)
        return;
    // The pose is not marked ready here. frameShown is still false, so the next setFrameID does
    // that, provided the skeleton is loaded by then.
    skeleton.reset(arrived);
    pendingSkeletonUrl.clear();
}

void QXMovable::setAnimName(const std::string& animName, const std::string& next, bool playOnce, bool restart,
                            bool holdEnd, bool fromHit)
{
    // When the animation state turns the request down, the queued next animation stays as it was.
    if (!animState.play(animName, playOnce, restart, holdEnd, fromHit))
        return;
    nextAnimName = next;
    updateAnimSet();
}

void QXMovable::playNextAnim()
{
    if (nextAnimName.empty())
        return;
    // A copy is needed because setAnimName overwrites nextAnimName while it still uses the name
    // passed in.
    const std::string next = nextAnimName;
    setAnimName(next, "");
    // setAnimName returns early when the request is turned down and leaves the field set; clearing
    // it here means a queued name is tried once.
    nextAnimName.clear();
}

const QXMovable* QXMovable::poseSource() const
{
    // Goes up one level only: the direct parent is returned even if it follows a parent itself. A
    // parent that is not a movable leaves this one on its own clock.
    if (followParent) {
        if (auto* parentMovable = dynamic_cast<const QXMovable*>(parent))
            return parentMovable;
    }
    return this;
}

QXAnimation* QXMovable::currentAnim() const
{
    return animSet ? animState.anim.get() : nullptr;
}

// Shows a frame if the mesh and skeleton allow it, and otherwise leaves poseReady false. The
// result is 0 on every path.
int QXMovable::setFrameID(int frame)
{
    if (frame == shownFrame && frameShown)
        return 0;
    poseReady = false;
    QXMesh* held = mesh.get();
    if (!held || !held->isLoaded())
        return 0;
    if (chunksBuilt) {
        const QXMovable* source = poseSource();
        const QXAnimation* anim = source->currentAnim();
        if (source->animState.name == kNull || (anim && anim->skeletonFile == kNull)) {
            poseReady = true;
            // Without skeletal animation there is no clock to run. A follower takes the "null"
            // from its parent, so its own place in the scheduler is left alone.
            if (!followParent)
                leaveScheduler();
            return 0;
        }
    }
    // While the skeleton is loading, shownFrame and frameShown stay unchanged. If frame 5 is asked
    // for too early, the next call with 5 tries again instead of returning at the top.
    QXSkeleton* current = skeleton.get();
    if (current && current->isLoaded()) {
        poseReady = true;
        frameShown = true;
        shownFrame = frame;
    }
    return 0;
}

void QXMovable::advance(float ms)
{
    // The animation record belongs to the set: without it there is nothing
    // to play.
    if (!animSet)
        animState.anim = nullptr;
    const float seconds = static_cast<float>(static_cast<double>(ms) / 1000.0);
    animState.advance(this, seconds, playSpeed);
}

void QXMovable::resumePlay()
{
    // Drops leftover time and also lifts the finished state, but leaves the frame untouched, so
    // play goes on from where it stood.
    animState.accumulator = 0.0f;
    animState.finished = false;
    animState.paused = false;
}

bool QXMovable::isReversePlay() const
{
    const QXAnimation* anim = currentAnim();
    return anim && anim->reversePlay;
}

// This and the time and frame getters below look the animation up by name in the set, so they do
// not depend on animState.anim having been resolved.
int QXMovable::getHitpointCount() const
{
    QXAnimationSet* set = animSet.get();
    return set ? set->getHitpointCount(animState.name) : 0;
}

float QXMovable::getHitpointTime(int n) const
{
    QXAnimationSet* set = animSet.get();
    return set ? set->getHitpointTime(animState.name, n) : 0.0f;
}

float QXMovable::getTotalTime() const
{
    QXAnimationSet* set = animSet.get();
    return set ? set->getTotalTime(animState.name) : 0.0f;
}

float QXMovable::getCurrTime() const
{
    QXAnimationSet* set = animSet.get();
    // Measured from the clock's frame, which can be ahead of shownFrame while a skeleton loads.
    return set ? set->getCurrTime(animState.name, animState.frame) : 0.0f;
}

void QXMovable::setCurrTime(float seconds)
{
    QXAnimationSet* set = animSet.get();
    if (!set)
        return;
    // The clock itself is moved, not just the picture; otherwise the next advance would carry on
    // from the old frame.
    animState.frame = static_cast<uint32_t>(set->getTimeFrameID(animState.name, seconds));
    setFrameID(static_cast<int>(animState.frame));
}

int QXMovable::getStartFrame() const
{
    QXAnimationSet* set = animSet.get();
    return set ? set->getStartFrame(animState.name) : 0;
}

int QXMovable::getTotalFrame() const
{
    QXAnimationSet* set = animSet.get();
    return set ? set->getTotalFrame(animState.name) : 0;
}
