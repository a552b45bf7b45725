/*
 * Keeps the state the mesh passes read and copies it into a fresh draw state on every render. The
 * flow, mask, skin and ribbon textures share one request path: a pending url marks a load in
 * flight, and the arrival handler fills the slot and clears the url. Two timers advance the patch
 * dissolve and record ghost poses, while setFrameID lets the ribbon children sample the pose it
 * has just set. Bone matrices and bone-attached transforms come back in shared statics, so one
 * entity's result is overwritten by the next entity that asks.
 */
#include "character/QXEntity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/QXAssets.h"
#include "character/QXAvatar.h"
#include "character/QXCharacterEffect.h"
#include "character/QXRole.h"
#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXScheduler.h"
#include "core/QXStringVector.h"
#include "core/QXTween.h"
#include "core/QXUtils.h"
#include "core/QXVector4.h"
#include "core/ScriptNumber.h"
#include "model/QXBoneTrack.h"
#include "model/QXChunk.h"
#include "model/QXMesh.h"
#include "model/QXRenderChunk.h"
#include "model/QXRibbon.h"
#include "model/QXSkeleton.h"
#include "render/scene/QXBoneBlend.h"
#include "render/scene/QXEntityDraw.h"
#include "render/scene/QXEntityDrawState.h"
#include "render/scene/QXParticleParent.h"

QX_DEFINE_TYPE(QXEntity, QXMovable)

namespace {

// Results handed out by reference: callers copy them before the next call.
QXMatrix3D sBoneBlend;
QXMatrix3D sAttached;

// A trail point is the ribbon's two ends as x, y, z, 1: floats 0 to 3 for the first, 4 to 7 for
// the second.
constexpr int kFloatsPerPoint = 8;

// Milliseconds of a timer step in seconds; 0 when the step is not a usable
// interval (0 ms would fire on every tick).
int stepMs(float seconds)
{
    // The negated comparison refuses NaN along with zero and negative steps.
    if (!(seconds > 0.0f))
        return 0;
    // The product is taken in double: 0.05f becomes about 50.0000007 and yields 50.
    return ScriptNumber::toInteger<int>(static_cast<double>(seconds) * 1000.0);
}

// Turns 0xRRGGBB into channels from 0 to 1 with alpha fixed at 1: 0xFF8000 gives 1, 0.502, 0. Bits
// above the low 24 are ignored.
QXColor colorOf(uint32_t rgb)
{
    return QXColor(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f);
}

}  // namespace

QXEntity::QXEntity() = default;

// Withdraws the loads again for an entity deleted without dispose, since each handler is bound to
// this object. After a dispose the pending urls are empty and these calls do nothing.
QXEntity::~QXEntity()
{
    cancelTexture(pendingFlowUrl, &QXEntity::onFlowArrived);
    cancelTexture(pendingMaskUrl, &QXEntity::onMaskArrived);
    cancelTexture(pendingSkinUrl, &QXEntity::onSkinArrived);
    cancelTexture(pendingRibbonUrl, &QXEntity::onRibbonArrived);
}

// The handler must be the one the load was requested with, because the url and the callback
// together name the load to withdraw. An empty pending means nothing is in flight.
void QXEntity::cancelTexture(std::string& pending, void (QXEntity::*handler)(void*))
{
    if (pending.empty())
        return;
    if (QXAssets::instance)
        QXAssets::instance->removeLoad(pending, QXFunction::fromMethod(this, handler));
    pending.clear();
}

// Takes the texture from the cache, or records the url and starts a load whose handler fills the
// slot later. The slot keeps its old texture while the load runs. The url must not be a reference
// to pending itself, which is cleared before the url is read.
void QXEntity::requestTexture(const std::string& url, std::string& pending, CountedRef<QXTexture>& slot,
                              void (QXEntity::*handler)(void*))
{
    cancelTexture(pending, handler);
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (auto* cached = dynamic_cast<QXTexture*>(assets->getTexture(url))) {
        slot.reset(cached);
        return;
    }
    // Set before the load starts, because the handler finds its texture through pending, even if
    // it runs within the call.
    pending = url;
    assets->loadTexture(url, "", QXFunction::fromMethod(this, handler), 0);
}

// The pending url is the key for the lookup, so it is cleared only afterwards. If the lookup finds
// no texture, the slot stays as it was.
void QXEntity::textureArrived(std::string& pending, CountedRef<QXTexture>& slot)
{
    QXAssets* assets = QXAssets::instance;
    auto* texture = assets ? dynamic_cast<QXTexture*>(assets->getTexture(pending)) : nullptr;
    pending.clear();
    if (texture)
        slot.reset(texture);
}

void QXEntity::onFlowArrived(void*)
{
    textureArrived(pendingFlowUrl, flowTexture);
}

void QXEntity::onMaskArrived(void*)
{
    textureArrived(pendingMaskUrl, flowMask);
}

void QXEntity::onSkinArrived(void*)
{
    textureArrived(pendingSkinUrl, skinTexture);
}

void QXEntity::onRibbonArrived(void*)
{
    textureArrived(pendingRibbonUrl, ribbonTexture);
}

void QXEntity::dispose()
{
    cancelTexture(pendingFlowUrl, &QXEntity::onFlowArrived);
    cancelTexture(pendingMaskUrl, &QXEntity::onMaskArrived);
    cancelTexture(pendingSkinUrl, &QXEntity::onSkinArrived);
    cancelTexture(pendingRibbonUrl, &QXEntity::onRibbonArrived);
    // The effect is let go here, not disposed. Its follow target is cleared only if it is still
    // this entity, since the effect may have been pointed at another one.
    if (QXCharacterEffect* effect = attachedEffect.get()) {
        QXTween::disposeTween(effect, this);
        if (effect->followTarget.get() == this)
            effect->followTarget.reset();
    }
    attachedEffect.reset();
    // The timers stop ahead of the base dispose, which clears the state their ticks work on and
    // dispatches to listeners.
    mPatchTimer.stop();
    mGhostTimer.stop();
    QXMovable::dispose();
}

// The timers are not stopped here: a tick that still comes finds patchMode none or showGhost false
// and returns at once.
void QXEntity::reset()
{
    ribbonTexture.reset();
    skinTexture.reset();
    flowTexture.reset();
    flowMask.reset();
    showGhost = false;
    ghostFrames.clear();
    showShadow = false;
    showGlow = false;
    showEdge = false;
    showGray = false;
    showFlow = false;
    patchMode = SHOW_PATCH_NONE;
    QXMovable::reset();
}

// updateTextures asks for normal and specular maps only while specular is on, so a change has to
// run it again.
void QXEntity::setSpecular(bool on)
{
    specular = on;
    updateTextures();
}

// Builds texture names from the mesh folder, the chunk and the skin. With folder "hero/", chunk
// texture "body.png" and skin 2, the normal map is hero/body_n_2.png; a chunk named torso with a
// second uv set gets the light map hero/torso_l_2.png. A skin material replaces the folder and
// chunk texture as the stem, but not in the light map's name.
void QXEntity::updateTextures()
{
    QXMesh* held = mesh.get();
    if (held) {
        const std::string folder = QXUtils::trimFilename(held->url);
        const std::string material = QXUtils::trimPostfix(skinMtrl);
        const std::string skin = skinID > 0 ? "_" + std::to_string(skinID) : std::string();
        // By index: a texture arriving at once runs scripts, which may
        // replace the mesh and with it the list.
        for (std::size_t i = 0; i < renderChunks.size() && mesh.get() == held; ++i) {
            QXRenderChunk* renderChunk = renderChunks[i];
            if (renderChunk->chunkIndex < 0 || static_cast<size_t>(renderChunk->chunkIndex) >= held->chunks.size())
                continue;
            const QXChunk* chunk = held->chunks[static_cast<size_t>(renderChunk->chunkIndex)];
            std::string stem = material;
            if (stem.empty()) {
                const std::string texture = QXUtils::trimPostfix(chunk->texture);
                if (!texture.empty())
                    stem = folder + texture;
            }
            // Without a stem the chunk is skipped as a whole, its light map included.
            if (stem.empty())
                continue;
            if (!chunk->uv2.empty()) {
                const std::string light =
                    skinID > 0 ? folder + chunk->name + "_l" + skin + ".png" : folder + chunk->name + "_l.png";
                renderChunk->setLightTexture(light, loadPriority);
            }
            if (specular) {
                renderChunk->setNormalTexture(stem + "_n" + skin + ".png", loadPriority);
                renderChunk->setSpecularTexture(stem + "_s" + skin + ".png", loadPriority);
            }
        }
    }
    QXMovable::updateTextures();
}

// The base call comes first so that ribbon children sample the new frame rather than the last one.
// They add no points while the pose is not ready or the entity is hidden.
int QXEntity::setFrameID(int frame)
{
    QXMovable::setFrameID(frame);
    if (poseReady && visible) {
        // A child may take itself out of the list while sampling.
        std::vector<QXWeakRef<QXEntity>> children = ribbonChildren;
        for (auto& child : children) {
            if (QXEntity* entity = child.get())
                entity->updateRibbons(this, nullptr);
        }
    }
    return 0;
}

// Reads the bone at the shown frame, taking a negative frame as 0. While the cross-fade runs, the
// result is mixed with the same bone of the previous skeleton at prevFrame.
const QXMatrix3D* QXEntity::getBoneMatrix(const std::string& boneName)
{
    QXSkeleton* current = skeleton.get();
    if (!current || !current->isLoaded())
        return nullptr;
    QXBoneTrack* track = current->getBone(boneName);
    const QXMatrix3D* matrix = track ? track->getFrameMatrix(static_cast<uint32_t>(std::max(shownFrame, 0))) : nullptr;
    if (!matrix)
        return nullptr;
    QXSkeleton* previous = prevSkeleton.get();
    QXScheduler* scheduler = QXScheduler::instance();
    float t = 0.0f;
    if (previous && previous->isLoaded() && scheduler &&
        QXBoneBlend::crossFade(scheduler->getRunningTime(), blendStart, &t)) {
        QXBoneTrack* before = previous->getBone(boneName);
        const QXMatrix3D* old =
            before ? before->getFrameMatrix(static_cast<uint32_t>(std::max(prevFrame, 0))) : nullptr;
        // With no old pose to blend from, a bone that only the new skeleton has gives null until
        // the fade is over.
        if (!old)
            return nullptr;
        QXBoneBlend::blend(*old, *matrix, t, &sBoneBlend);
        return &sBoneBlend;
    }
    // Copied so that both paths return the shared matrix, and callers get no pointer into the
    // track's own data.
    sBoneBlend = *matrix;
    return &sBoneBlend;
}

// Combines the local transform with a bone of the direct parent, if that parent is an entity with
// a skeleton. No bound bone, another kind of parent or a bone that is not found all fall back to
// the local transform.
const QXMatrix3D& QXEntity::getTransformMatrix()
{
    const QXMatrix3D& local = QXObj3D::getTransformMatrix();
    if (bindBoneName.empty())
        return local;
    QXDisplayContainer* container = getParent();
    if (!container || !container->isTypeAs(&QXEntity::sType))
        return local;
    auto* carrier = static_cast<QXEntity*>(container);
    if (!carrier->getSkeleton())
        return local;
    // The base returns a reference, so the value is copied before the bone lookup runs other code.
    const QXMatrix3D localCopy = local;
    const QXMatrix3D* bone = carrier->getBoneMatrix(bindBoneName);
    if (!bone)
        return local;
    QXMatrix3D::multiply(localCopy, *bone, sAttached);
    return sAttached;
}

// Mesh boxes are tested with the skeleton at the shown frame, so the hit area follows the
// animation. A mesh that is not loaded or has no boxes leaves the answer to the base test.
bool QXEntity::intersectRay(const QXRay& ray, QXVector4* result)
{
    QXMesh* held = mesh.get();
    if (held && held->isLoaded() && !held->boxes.empty()) {
        if (!visible || !touchable)
            return false;
        return held->intersectBoxes(worldMatrix, ray.orig, ray.dir, result, skeleton.get(),
                                    static_cast<uint32_t>(std::max(shownFrame, 0)));
    }
    return QXObj3D::intersectRay(ray, result);
}

// The numbers go to slots 4 to 7, the ones getUVtransform and describe read; slots 0 to 3 are not
// touched. "1,1,0.5,0" sets a transform, while "0,0,0,0" and "1,2,3" remove it.
void QXEntity::setUVtransform(const std::string& text)
{
    QXStringVector pieces;
    QXUtils::splitString(text, ",", &pieces);
    if (pieces.size() == 4) {
        float values[4];
        bool allZero = true;
        for (int i = 0; i < 4; ++i) {
            // atof gives 0 for text that is not a number, so four unreadable pieces count as all
            // zero and remove the transform.
            values[i] = static_cast<float>(std::atof(pieces.items()[static_cast<size_t>(i)].c_str()));
            allZero = allZero && values[i] == 0.0f;
        }
        if (!allZero) {
            if (!uvTransform)
                uvTransform = std::make_unique<QXUVTransform>();
            std::copy(values, values + 4, uvTransform->values + 4);
            return;
        }
    }
    uvTransform.reset();
}

// Writes the form setUVtransform takes, or an empty string when no transform is set.
std::string QXEntity::getUVtransform() const
{
    if (!uvTransform)
        return std::string();
    std::string text;
    for (int i = 4; i < 8; ++i) {
        if (i > 4)
            text += ",";
        text += QXUtils::toText(uvTransform->values[i]);
    }
    return text;
}

// Every call starts over: pending loads are withdrawn and both slots emptied before anything is
// requested, so a late texture from an earlier call cannot land in this one's slot. Switching off
// ends after that cleanup.
void QXEntity::setShowFlow(bool show, const std::string& texture, const std::string& textureMask, float speedX,
                           float speedY, uint32_t color, float alphaRange, float alphaSpeed, bool map)
{
    showFlow = show;
    flowSpeedX = speedX;
    flowSpeedY = speedY;
    flowColor = colorOf(color);
    flowAlphaRange = alphaRange;
    flowAlphaSpeed = alphaSpeed;
    flowMap = map;
    cancelTexture(pendingFlowUrl, &QXEntity::onFlowArrived);
    cancelTexture(pendingMaskUrl, &QXEntity::onMaskArrived);
    flowTexture.reset();
    flowMask.reset();
    if (!show)
        return;
    if (!texture.empty())
        requestTexture(texture, pendingFlowUrl, flowTexture, &QXEntity::onFlowArrived);
    if (!textureMask.empty())
        requestTexture(textureMask, pendingMaskUrl, flowMask, &QXEntity::onMaskArrived);
}

void QXEntity::setSkinTexture(const std::string& url)
{
    // Needed besides the cancel in requestTexture, which an empty url does not reach; a load in
    // flight would otherwise refill the emptied slot.
    cancelTexture(pendingSkinUrl, &QXEntity::onSkinArrived);
    skinTexture.reset();
    if (!url.empty())
        requestTexture(url, pendingSkinUrl, skinTexture, &QXEntity::onSkinArrived);
}

void QXEntity::setRibbonTexture(const std::string& url)
{
    cancelTexture(pendingRibbonUrl, &QXEntity::onRibbonArrived);
    ribbonTexture.reset();
    if (!url.empty())
        requestTexture(url, pendingRibbonUrl, ribbonTexture, &QXEntity::onRibbonArrived);
}

// Keeps the current texture until the new one is held, where setSkinTexture empties the slot
// first.
void QXEntity::loadSkinTexture(const std::string& url)
{
    requestTexture(url, pendingSkinUrl, skinTexture, &QXEntity::onSkinArrived);
}

void QXEntity::loadRibbonTexture(const std::string& url)
{
    requestTexture(url, pendingRibbonUrl, ribbonTexture, &QXEntity::onRibbonArrived);
}

void QXEntity::setGrayColor(uint32_t rgb)
{
    grayColor = colorOf(rgb);
}

// For a ribbon already listed, only the spacing, colour and bone change. Listing it twice would
// make setFrameID sample it twice a frame.
void QXEntity::attachRibbonEntity(QXEntity* ribbon, int spacing, uint32_t rgb, const std::string& bone)
{
    if (!ribbon)
        return;
    ribbon->ribbonSegment = spacing;
    ribbon->ribbonColor = colorOf(rgb);
    ribbon->ribbonBone = bone;
    const bool listed = std::any_of(ribbonChildren.begin(), ribbonChildren.end(),
                                    [ribbon](const QXWeakRef<QXEntity>& e) { return e.get() == ribbon; });
    if (listed)
        return;
    addChild(ribbon, -1);
    // With no bound bone, getTransformMatrix leaves the ribbon on its local transform; the bone to
    // sample is chosen by ribbonBone instead.
    ribbon->bindBoneName.clear();
    ribbonChildren.push_back(ribbon);
}

// Asks the ribbon for its present parent, which need not be this entity any more, and then drops
// it from this entity's list.
void QXEntity::detachRibbonEntity(QXEntity* ribbon)
{
    if (!ribbon)
        return;
    if (QXDisplayContainer* holder = ribbon->getParent())
        holder->removeChild(ribbon, false);
    ribbonChildren.erase(std::remove_if(ribbonChildren.begin(), ribbonChildren.end(),
                                        [ribbon](const QXWeakRef<QXEntity>& e) { return e.get() == ribbon; }),
                         ribbonChildren.end());
}

// Converts seconds to timer ticks. Duration 3, delay 0.5 and step 0.05 give a 50 ms timer, 10
// ticks of waiting and 60 of counting. A refused call returns before anything changes, so a
// running patch goes on.
bool QXEntity::setShowPatch(int mode, float duration, float delay, float step)
{
    // A step under 1 ms cannot start a patch, but stopping one needs none.
    const int interval = stepMs(step);
    const bool stopping = mode == SHOW_PATCH_NONE;
    if (interval < 1 && !stopping)
        return false;
    patchMode = mode;
    patchCount = 0;
    // In single precision, as the times were given: 3 / 0.05 is 60 ticks.
    patchDelay = interval < 1 ? 0 : ScriptNumber::toInteger<int>(delay / step);
    patchTotal = interval < 1 ? 0 : ScriptNumber::toInteger<int>(duration / step);
    mPatchTimer.stop();
    if (mode != SHOW_PATCH_NONE)
        mPatchTimer.start(QXFunction::fromMethod(this, &QXEntity::onPatchTimer), interval, 0);
    // Called for a stop as well, so that an override hears of the switch-off too.
    syncShowPatch(this);
    return true;
}

void QXEntity::onPatchTimer(void*)
{
    patchTick();
}

// Uses up the delay one tick at a time, then counts. With 10 delay ticks and a total of 60, the
// end event comes on the 70th tick.
void QXEntity::patchTick()
{
    if (patchMode == SHOW_PATCH_NONE)
        return;
    if (patchDelay >= 1) {
        --patchDelay;
        return;
    }
    ++patchCount;
    // The test is "at or past", so a patchTotal of 0 ends on the first counting tick.
    if (patchCount >= patchTotal) {
        // Only the timer stops. patchMode and patchCount keep their values, so describe goes on
        // reporting the finished patch.
        mPatchTimer.stop();
        // A listener may delete this entity, so no member is touched after the dispatch unless the
        // weak reference still holds.
        QXWeakRef<QXEntity> alive(this);
        QXEvent event(this, patchMode == SHOW_PATCH_IN ? QXObjEvent::ENT_PATCH_IN : QXObjEvent::ENT_PATCH_OUT);
        dispatch(&event);
        if (!alive)
            return;
    }
    syncShowPatch(this);
}

bool QXEntity::setShowGhost(bool show, int count, float interval, uint32_t color)
{
    // A count below 0 or a step under 1 ms cannot start a ghost, but
    // switching one off needs neither.
    const int ms = stepMs(interval);
    if (show && (count < 0 || ms < 1))
        return false;
    showGhost = show;
    // A negative count gets this far only when switching off and is stored as 0; a count of 5000
    // is stored as 1000.
    ghostCount = count < 0 ? 0 : std::min(count, kMaxGhostCount);
    ghostColor = colorOf(color);
    ghostFrames.clear();
    mGhostTimer.stop();
    if (show)
        mGhostTimer.start(QXFunction::fromMethod(this, &QXEntity::onGhostTimer), ms, 0);
    // Null marks a change of settings; takeGhostSample passes this entity for a new sample.
    syncShowGhost(nullptr);
    return true;
}

void QXEntity::onGhostTimer(void*)
{
    takeGhostSample();
}

void QXEntity::takeGhostSample()
{
    // The count check also protects the reuse branch below, which would otherwise take the front
    // of an empty deque when ghostCount is 0.
    if (!showGhost || ghostCount <= 0)
        return;
    std::unique_ptr<GhostRecord> record;
    if (static_cast<int>(ghostFrames.size()) < ghostCount) {
        record = std::make_unique<GhostRecord>();
    } else {
        // With a count of 3, poses a, b, c become b, c, d, and d is written into the record that
        // held a, so a full trail allocates no more records.
        record = std::move(ghostFrames.front());
        ghostFrames.pop_front();
    }
    record->matrix = worldMatrix;
    // Held weakly, as the skeleton may go before the pose leaves the trail; describe then passes
    // on null.
    record->skeleton = skeleton.get();
    record->frame = shownFrame;
    ghostFrames.push_back(std::move(record));
    // A count lowered since: the oldest go.
    while (static_cast<int>(ghostFrames.size()) > ghostCount)
        ghostFrames.pop_front();
    syncShowGhost(this);
}

// A length of 0 is enough to empty a trail, and the point buffer is kept for reuse. ribbonsStopped
// then holds off sampling until render clears it.
void QXEntity::resetRibbons()
{
    for (QXRenderChunk* renderChunk : renderChunks) {
        if (renderChunk->ribbonIndex >= 0)
            renderChunk->trailLength = 0;
    }
    ribbonsStopped = true;
}

// Walks the list without the copy setFrameID makes, because resetRibbons only sets fields and
// cannot alter the list.
void QXEntity::resetChildRibbons()
{
    for (auto& child : ribbonChildren) {
        if (QXEntity* entity = child.get())
            entity->resetRibbons();
    }
}

// Adds the newest ends to each trail of this entity's mesh. Without a matrix they come from the
// source's skeleton and world matrix, so the source must have a ready pose. With a matrix the
// source is not read and may be null.
void QXEntity::updateRibbons(QXEntity* source, const QXMatrix3D* matrix)
{
    if (ribbonsStopped)
        return;
    if (!matrix && (!source || !source->poseReady))
        return;
    QXMesh* held = mesh.get();
    if (!held)
        return;
    for (QXRenderChunk* renderChunk : renderChunks) {
        const int index = renderChunk->ribbonIndex;
        if (index < 0 || static_cast<size_t>(index) >= held->ribbons.size())
            continue;
        const QXRibbon* ribbon = held->ribbons[static_cast<size_t>(index)];
        if (ribbon->segments < 1)
            continue;
        // An explicit ribbonBone wins. Otherwise the ribbon's index is turned into a name through
        // this entity's own skeleton, because the source is asked by name and may order its bones
        // differently.
        std::string bone = ribbonBone;
        QXSkeleton* own = skeleton.get();
        if (bone.empty() && ribbon->bone != -1 && own && own->isLoaded() && ribbon->bone >= 0 &&
            static_cast<size_t>(ribbon->bone) < own->bones.size())
            bone = own->bones[static_cast<size_t>(ribbon->bone)]->name;
        const float* ends =
            matrix ? ribbon->transformEnds(matrix)
                   : ribbon->getBoneEnds(source->getSkeleton(), static_cast<uint32_t>(std::max(source->shownFrame, 0)),
                                         &source->worldMatrix, bone);
        const size_t capacity = static_cast<size_t>(ribbon->segments);
        // A buffer of another size belongs to another segment count, so the trail starts empty. 20
        // segments take 160 floats.
        if (renderChunk->trailPoints.size() != capacity * kFloatsPerPoint) {
            renderChunk->trailPoints.assign(capacity * kFloatsPerPoint, 0.0f);
            renderChunk->trailLength = 0;
        }
        const int added = addTrailPoint(ends, renderChunk->trailPoints.data(), ribbon->segments,
                                        renderChunk->trailLength, matrix == nullptr);
        // The number added can exceed the free room: 18 points and 5 more on 20 segments stay at
        // 20.
        renderChunk->trailLength = std::min(renderChunk->trailLength + added, ribbon->segments);
    }
}

// Fills the gap since the last sample so that a fast swing leaves no long segments. The end that
// moved farther sets the count: with spacing 50, moves of 120 and 80 need 3 and 2 steps, so three
// points go in, the new ends at place 0 and two between them and the old point, at t 2/3 and 1/3.
int QXEntity::addTrailPoint(const float* ends, float* trail, int capacity, int count, bool smooth) const
{
    if (!ends || !trail || capacity < 1)
        return 0;
    int result = 1;
    if (count > 0) {
        // The inserted points are measured from the old newest point and the
        // heading of the last segment, both read before the shift: on a swing
        // that fills the whole trail the shift drops them.
        float first[kFloatsPerPoint];
        std::copy(trail, trail + kFloatsPerPoint, first);
        float heading[kFloatsPerPoint] = {0};
        if (count > 1 && capacity > 1) {
            for (int k = 0; k < kFloatsPerPoint; ++k)
                heading[k] = trail[k] - trail[kFloatsPerPoint + k];
        }
        // ends packs three floats per end while a point has four, hence ends[3] against first[4].
        const float dA[3] = {ends[0] - first[0], ends[1] - first[1], ends[2] - first[2]};
        const float dB[3] = {ends[3] - first[4], ends[4] - first[5], ends[5] - first[6]};
        // A spacing of 0 or less cannot divide the gap, so 50 stands in for it.
        const float segment = ribbonSegment > 0 ? static_cast<float>(ribbonSegment) : 50.0f;
        const double lengthA = std::sqrt(dA[0] * dA[0] + dA[1] * dA[1] + dA[2] * dA[2]);
        const double lengthB = std::sqrt(dB[0] * dB[0] + dB[1] * dB[1] + dB[2] * dB[2]);
        // Capped by capacity while still a double, since a far jump could give more steps than an
        // int holds.
        const double steps = std::max(std::ceil(lengthA / segment), std::ceil(lengthB / segment));
        const int inserted = static_cast<int>(std::min(static_cast<double>(capacity), steps));
        // At rest no steps are needed, yet the ends still take one place, so older points keep
        // moving back and the trail shrinks into the ribbon.
        result = std::max(inserted, 1);
        // Older points move back by result places; those past the end drop.
        for (int i = capacity - 1; i >= result; --i)
            std::copy(trail + (i - result) * kFloatsPerPoint, trail + (i - result + 1) * kFloatsPerPoint,
                      trail + i * kFloatsPerPoint);
        // The curve leaves the old point along the last heading and reaches the new ends at t 1.
        // On one axis, with first 0, heading 10 and d 30, it gives 10 at t 0.5 where the straight
        // line gives 15. It needs two older points, as a single one has no heading.
        const bool curve = smooth && inserted > 1 && count > 1;
        for (int j = 1; j < result; ++j) {
            const float t = static_cast<float>(result - j) / static_cast<float>(result);
            float* point = trail + j * kFloatsPerPoint;
            for (int end = 0; end < 2; ++end) {
                const float* d = end == 0 ? dA : dB;
                for (int k = 0; k < 3; ++k) {
                    const int at = end * 4 + k;
                    point[at] =
                        curve ? first[at] + heading[at] * t + (d[k] - heading[at]) * t * t : first[at] + d[k] * t;
                }
                point[end * 4 + 3] = 1.0f;
            }
        }
    }
    // Written after the shift, which still copies the old newest point from place 0.
    trail[0] = ends[0];
    trail[1] = ends[1];
    trail[2] = ends[2];
    trail[3] = 1.0f;
    trail[4] = ends[3];
    trail[5] = ends[4];
    trail[6] = ends[5];
    trail[7] = 1.0f;
    return result;
}

void QXEntity::setLampLight(QXColor* color)
{
    if (color)
        lampLight = *color;
    else
        lampLight.reset();
}

// The lamp colour and UV values are written only when their has flags are set, so a reader must
// check the flags first. The ghost list is emptied before filling, so a reused state does not
// gather poses.
void QXEntity::describe(QXEntityDrawState& out)
{
    out.object = this;
    out.mesh = mesh.get();
    out.skeleton = skeleton.get();
    out.frame = shownFrame;
    out.frameReady = chunksBuilt;
    // Null while openBlend is off, even if a previous skeleton is held, which leaves the draw
    // nothing to blend from.
    out.prevSkeleton = openBlend ? prevSkeleton.get() : nullptr;
    out.prevFrame = prevFrame;
    out.blendStartTime = blendStart;
    out.renderChunks = renderChunks;
    out.showShadow = showShadow;
    out.showGlow = showGlow;
    out.showEdge = showEdge;
    out.showGhost = showGhost;
    out.showGray = showGray;
    out.depthTest = depthTest;
    out.depthWrite = depthWrite;
    out.lighting = lighting;
    out.specular = specular;
    out.receiveShadow = receiveShadow;
    out.acceptFogLamp = cameraLamp;
    out.openReflection = openReflection;
    out.useLightMap = useLightMap;
    out.hasLampLight = lampLight.has_value();
    if (lampLight)
        out.lampLight = *lampLight;
    out.ghostHistory.clear();
    for (const auto& record : ghostFrames) {
        QXGhostPose pose;
        pose.matrix = record->matrix;
        pose.skeleton = record->skeleton.get();
        pose.frame = record->frame;
        out.ghostHistory.push_back(pose);
    }
    out.ghostColor = ghostColor;
    out.patchMode = patchMode;
    out.patchCount = patchCount;
    out.patchTotal = patchTotal;
    out.patchColor = patchColor;
    out.patchParam1 = patchDensity;
    out.patchParam2 = patchEdge;
    out.flowOn = showFlow;
    out.flowCylinder = flowMap;
    out.flowSpeedX = flowSpeedX;
    out.flowSpeedY = flowSpeedY;
    out.flowPulse = flowAlphaRange;
    out.flowPulseRate = flowAlphaSpeed;
    out.flowColor = flowColor;
    out.flowTexture1 = flowTexture.get();
    out.flowTexture2 = flowMask.get();
    out.grayColor = grayColor;
    out.hasUVTransform = uvTransform != nullptr;
    if (uvTransform)
        std::copy(uvTransform->values + 4, uvTransform->values + 8, out.uvTransform);
    out.skinTexture = skinTexture.get();
    out.ribbonTexture = ribbonTexture.get();
    out.ribbonColor = ribbonColor;
    out.ribbonsStopped = ribbonsStopped;
    QXDisplayContainer* container = getParent();
    out.parentIsEntity = container && container->isTypeAs(&QXEntity::sType);
    out.parentIsAvatar = container && container->isTypeAs(&QXAvatar::sType);
    // A null container casts to null, so an entity without a parent reports no particle system.
    const auto* particleParent = dynamic_cast<const QXParticleParent*>(container);
    out.parentIsParticleSystem = particleParent != nullptr;
    // Set back to defaults first, so that no switch of an earlier parent remains in a reused
    // state.
    out.particle = QXParticleParentSwitches();
    if (particleParent)
        particleParent->describeParticleParent(out.particle);
    // The flag implies a container that is an avatar, which the static_cast relies on. The three
    // fields set here are left untouched for any other parent.
    if (out.parentIsAvatar) {
        auto* avatar = static_cast<QXAvatar*>(container);
        out.parentHit = avatar->getDrawState().hitFlag;
        out.flowBoxOwner = avatar;
        out.parentRoleShowsBounds = container->isTypeOf(&QXRole::sType) && avatar->showBounds;
    }
    out.isPlaceholder = isPlaceholder;
    out.loadingProgress = loadingProgress;
}

// describe is virtual, so a subclass can add to the state before it is drawn.
void QXEntity::render(QXRenderStateStack* stack)
{
    // Made afresh each draw: what the passes keep between frames lives in
    // the render chunks and the caches.
    QXEntityDrawState state;
    describe(state);
    QXEntityDraw::renderEntity(state, stack);
    // Cleared only after the draw, so that this draw still sees the stop; the next sample then
    // starts the new trail.
    ribbonsStopped = false;
}
