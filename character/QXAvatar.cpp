/*
 * Runs a character put together from pooled part entities, such as body, hair, face and weapon,
 * added as children; the avatar has no mesh of its own. setEntity fills a part at once or, with
 * packs on, through loadPack and onPackArrived, which calls setEntity again when the pack is in.
 * Settings are stored on the avatar and forwarded to the living parts, and setEntity copies many
 * of them to a part that comes later. Parts and effects are held by weak references, so they may
 * vanish between calls, and reset gives them back to their pools.
 */
#include "character/QXAvatar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "character/QXCharacterEffect.h"
#include "character/QXDefaultEntity.h"
#include "character/QXEffectPool.h"
#include "character/QXEntityPool.h"
#include "core/QXLifetime.h"
#include "core/QXRay.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/QXVector3.h"
#include "core/ScriptNumber.h"
#include "display/QXImage3D.h"
#include "display/QXLayer.h"
#include "model/QXAnimation.h"
#include "model/QXAnimationSet.h"
#include "model/QXSkeleton.h"
#include "platform/sound/QXSound.h"
#include "platform/sound/QXSoundManager.h"
#include "render/QXTexture.h"
#include "render/scene/QXEntityDrawState.h"

QX_DEFINE_TYPE(QXAvatar, QXEntity)

bool QXAvatar::sLoadUsePack = false;
// A reference, not a second flag: setting it through QXAvatar changes the one in QXEntityDraw.
bool& QXAvatar::sLoadUseProgress = QXEntityDraw::sLoadUseProgress;

namespace {

// Z order of effects bound to the avatar. Parts use their part ID instead, and unbound effects
// take the order of the object they are placed from.
constexpr int kEffectZOrder = 8388607;

// Reads 0 when there is no scheduler, so an end time worked out then is just the duration.
int nowMs()
{
    QXScheduler* scheduler = QXScheduler::instance();
    return scheduler ? ScriptNumber::toInteger<int>(scheduler->getRunningTime()) : 0;
}

}  // namespace

QXAvatar::QXAvatar()
{
    // The draw code makes, updates and gives back the placeholder through these three callbacks.
    // Two of them capture this, so they must not be called once the avatar is gone.
    mDrawState.makePlaceholder = [this]() { return makePlaceholder(); };
    mDrawState.setPlaceholderProgress = [](QXObj3D* shown, float progress) {
        if (auto* entity = dynamic_cast<QXEntity*>(shown))
            entity->loadingProgress = progress;
    };
    mDrawState.recyclePlaceholder = [this](QXObj3D* shown) {
        // Only the placeholder held now goes back to the pool; an older pointer is ignored, so
        // nothing is recycled twice. The reference is cleared first, so code run by the recycling
        // no longer finds it.
        if (placeholder.get() == shown) {
            placeholder.reset();
            QXEntityPool::instance()->recycle(static_cast<QXEntity*>(shown));
        }
    };
}

QXAvatar::~QXAvatar()
{
    stopSound();
    // The queue holds callbacks that name this object, so each pending load is withdrawn before
    // the object goes.
    if (QXAssets* assets = QXAssets::instance) {
        for (auto& pending : pendingPacks)
            assets->removeLoad(pending.second, QXFunction::fromMethod(this, &QXAvatar::onPackArrived));
    }
    pendingPacks.clear();
    releasePacks();
    // Deleted without a dispose: the parts and the placeholder are this
    // avatar's to delete (the dispose pool lets go of any it holds).
    for (auto& part : parts)
        QXLifetime::free(part.second.get());
    parts.clear();
    QXLifetime::free(placeholder.get());
    // Taken out first: recycling an effect tells its listeners, and a
    // listener may still reach this avatar's effect lists.
    auto leaving = std::move(effects);
    // A map that was moved from has unspecified content, so it is emptied outright before
    // listeners can look at it.
    effects.clear();
    for (auto& entry : leaving) {
        for (auto& effect : entry.second)
            QXEffectPool::recycle(effect.get());
    }
}

// The match is exact and minds case: "body" gives PART_BODY, while "Body" or an empty name gives
// -1.
int QXAvatar::getPartID(const std::string& name)
{
    if (name == "body")
        return PART_BODY;
    if (name == "hair")
        return PART_HAIR;
    if (name == "face")
        return PART_FACE;
    if (name == "weapon")
        return PART_WEAPON;
    return -1;
}

// Null means either that the part was never set or that its entity has since been deleted.
QXEntity* QXAvatar::getEntity(int partId) const
{
    auto found = parts.find(partId);
    return found == parts.end() ? nullptr : found->second.get();
}

// A snapshot in part ID order. The parts map may change while a caller loops over it, but the
// pointers are plain, so they hold only as long as the loop deletes none of those entities.
std::vector<QXEntity*> QXAvatar::livingParts() const
{
    std::vector<QXEntity*> living;
    for (const auto& part : parts) {
        if (QXEntity* entity = part.second.get())
            living.push_back(entity);
    }
    return living;
}

void QXAvatar::removeEntity(int partId)
{
    auto found = parts.find(partId);
    if (found == parts.end())
        return;
    QXEntity* entity = found->second.get();
    // Out of the map before anything else happens, so code run by the recycling below cannot get
    // this entity from getEntity.
    parts.erase(found);
    if (!entity)
        return;
    // Sets hung on the part (a rider on a horse's body, wings on a body) are
    // not the part's: recycled with it they would be disposed. They come
    // back to this avatar, for whoever hung them to mount them again.
    std::vector<QXAvatar*> guests;
    // Guests are gathered first and moved afterwards, because removing a child shifts the indexes
    // this loop runs over.
    for (int i = 0; i < entity->numChildren(); ++i)
        if (auto* guest = dynamic_cast<QXAvatar*>(entity->getChildAt(i)))
            guests.push_back(guest);
    for (QXAvatar* guest : guests) {
        entity->removeChild(guest, false);
        guest->bindBoneName.clear();
        addChild(guest, -1);
    }
    QXEntityPool::instance()->recycle(entity);
}

// Gives the entity now in the part, or null. A part that comes by pack also returns null, even
// when loadPack found the pack cached and has already filled the part; getEntity then has it.
// Without packs, the current entity is kept if its mesh is the same, and otherwise replaced from
// the pool.
QXEntity* QXAvatar::setEntity(int partId, const std::string& url, bool usePack)
{
    if (sLoadUsePack && usePack && !QXAssets::FOR_EDITOR) {
        // An empty url has no pack to wait for: the part empties at once.
        if (url.empty()) {
            loadPack(partId, std::string(), url);
            return nullptr;
        }
        // Mesh and pack share a stem: "hero.mesh" waits for "hero.pack", and onPackArrived turns
        // the name back into "hero.mesh".
        loadPack(partId, QXUtils::trimPostfix(url) + ".pack", url);
        return nullptr;
    }
    const std::string stem = QXUtils::trimPostfix(url);
    if (QXEntity* existing = getEntity(partId)) {
        // The same mesh is already on, so the entity stays with its pose and settings. An empty
        // url is kept out of this so that it always goes on to the removal.
        if (existing->meshStem == stem && !url.empty())
            return existing;
    }
    // The old entity leaves before the new one is fetched; if the pool gives none, the part stays
    // empty.
    removeEntity(partId);
    if (url.empty())
        return nullptr;
    QXEntity* entity = QXEntityPool::instance()->get(url, false, false, loadPriority);
    if (!entity)
        return nullptr;
    entity->followParent = true;
    entity->patchMode = SHOW_PATCH_NONE;
    entity->setSkinID(0, "");
    // The body alone takes touches, so one character does not answer through several parts.
    entity->setTouchable(partId == PART_BODY);
    entity->owner = this;
    addChild(entity, -1);
    entity->bindBoneName.clear();
    entity->setZOrder(partId);
    entity->setColor(color.r, color.g, color.b, color.a);
    entity->showGray = showGray;
    // Listed before its skeleton is loaded, since that load may call listeners at once and they
    // should find the new part.
    parts[partId] = entity;
    if (QXAnimation* anim = currentAnim())
        entity->loadAnimSkeleton(anim);
    entity->showGlow = showGlow;
    entity->showShadow = showShadow;
    entity->showEdge = showEdge;
    entity->openBlend = openBlend;
    entity->lighting = lighting;
    entity->specular = specular;
    return entity;
}

// Moves a part to another pack in a fixed order: drop the load it waits for, release the pack it
// holds, then use the cached pack or queue a new load. After this the part has a held pack, a
// pending one or neither, not both.
void QXAvatar::loadPack(int partId, const std::string& packUrl, const std::string& url)
{
    QXAssets* assets = QXAssets::instance;
    auto pending = pendingPacks.find(partId);
    if (pending != pendingPacks.end()) {
        // Asked for again after its load failed, the pack is loaded again.
        if (pending->second == packUrl && !packUrl.empty() &&
            (!assets || assets->isWaiting(packUrl, QXFunction::fromMethod(this, &QXAvatar::onPackArrived))))
            return;
        if (assets) {
            // Copied because the erase below destroys the string in the map.
            const std::string old = pending->second;
            pendingPacks.erase(pending);
            // The url may still be pending for another part.
            bool shared = false;
            for (auto& other : pendingPacks)
                shared = shared || other.second == old;
            // The callback is the same for each part. If hair and face wait for one url,
            // withdrawing it for the hair would leave the face waiting for a call that does not
            // come.
            if (!shared)
                assets->removeLoad(old, QXFunction::fromMethod(this, &QXAvatar::onPackArrived));
        } else {
            pendingPacks.erase(pending);
        }
    }
    auto held = packs.find(partId);
    if (held != packs.end()) {
        if (QXPackFile* pack = held->second.get())
            pack->release();
        packs.erase(held);
    }
    // Comes after the release above, so emptying a part also gives up its pack.
    if (url.empty()) {
        setEntity(partId, "", false);
        return;
    }
    if (QXPackFile* cached = assets ? assets->getPackFile(packUrl) : nullptr) {
        // This hold is paid back by one release: in the next loadPack for the part, in
        // onPackArrived when a pack is replaced, or in releasePacks. Passing false below keeps
        // setEntity from coming back here.
        cached->retain();
        packs[partId] = cached;
        setEntity(partId, url, false);
        return;
    }
    removeEntity(partId);
    // Noted before the load is asked for, so the callback finds the part waiting however soon it
    // comes. Without assets the entry just stays, and isLoaded remains false.
    pendingPacks[partId] = packUrl;
    if (assets)
        assets->loadFile(packUrl, QXFunction::fromMethod(this, &QXAvatar::onPackArrived), loadPriority);
}

void QXAvatar::onPackArrived(void*)
{
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    // The arrival does not say which url: the first pending pack the queue
    // now holds is the one.
    for (auto it = pendingPacks.begin(); it != pendingPacks.end(); ++it) {
        QXPackFile* pack = assets->getPackFile(it->second);
        if (!pack)
            continue;
        // The part ID and the url are read out before the erase, which makes the iterator invalid.
        // That is also why the loop ends after one part.
        const int partId = it->first;
        const std::string meshUrl = QXUtils::trimPostfix(it->second) + ".mesh";
        pendingPacks.erase(it);
        // Retained before the old pack is released: if both are the same pack, its count cannot
        // touch zero in between.
        pack->retain();
        auto held = packs.find(partId);
        if (held != packs.end() && held->second.get())
            held->second->release();
        packs[partId] = pack;
        // Setting the part can run listeners, and one of them may delete this avatar. After that
        // no member may be touched, so the check below returns at once.
        QXWeakRef<QXAvatar> alive(this);
        setEntity(partId, meshUrl, false);
        if (!alive)
            return;
        break;
    }
    // Only the arrival that empties the pending list applies the set put off by setAnimSet. The
    // note is copied and cleared first, so it is applied once.
    if (!deferredAnimSet.empty() && pendingPacks.empty()) {
        const std::string url = deferredAnimSet;
        deferredAnimSet.clear();
        setAnimSet(url);
    }
}

// One release for each retain made when the pack entered the map. The map is emptied so that a
// second call releases nothing.
void QXAvatar::releasePacks()
{
    for (auto& held : packs) {
        if (QXPackFile* pack = held.second.get())
            pack->release();
    }
    packs.clear();
}

// The mean over the packs still pending; those already in are not counted. Two packs at 0.9 and
// 0.1 give 0.5, and once the first has arrived 0.1 is left. A pack without a progress entry counts
// as 0.
float QXAvatar::getLoadProgress()
{
    if (pendingPacks.empty())
        return 1.0f;
    QXAssets* assets = QXAssets::instance;
    float sum = 0.0f;
    for (auto& pending : pendingPacks) {
        if (!assets)
            continue;
        auto found = assets->loadProgress.find(pending.second);
        if (found != assets->loadProgress.end())
            sum += found->second;
    }
    return sum / static_cast<float>(pendingPacks.size());
}

// Hidden parts do not hold this up, and an avatar with no parts and nothing pending counts as
// loaded.
bool QXAvatar::isLoaded()
{
    if (!pendingPacks.empty())
        return false;
    for (QXEntity* part : livingParts()) {
        if (!part->visible)
            continue;
        if (!part->poseReady || !part->checkTexturesReady())
            return false;
    }
    return true;
}

// Run for reused effects too, so they follow the sound switch as it stands now.
void QXAvatar::bindEffect(QXCharacterEffect* effect)
{
    effect->owner = this;
    effect->playSound = playSound;
}

// Starts an effect either as a child of the avatar (bind) or on its own in the effect layer. The
// limit decides whether it is a new effect or one already listed under the url. Returns null for
// an empty url or when the pool gives none.
QXCharacterEffect* QXAvatar::setEffectSystem(const std::string& url, bool bind, const QXVector3* offset,
                                             const QXVector3* fraction, float delay, float duration,
                                             const QXVector3* targetPoint, QXObj3D* target, int rotation, int limit)
{
    if (url.empty())
        return nullptr;
    auto& list = effects[url];
    // Entries of deleted effects go first, so the limit counts living ones and front() below is a
    // live effect.
    list.erase(std::remove_if(list.begin(), list.end(), [](const QXWeakRef<QXCharacterEffect>& e) { return !e; }),
               list.end());
    QXCharacterEffect* effect = nullptr;
    // Only a limit of 0 means no limit: a negative one reuses the oldest
    // effect, as any limit the list has reached does.
    if (limit == 0 || static_cast<int>(list.size()) < limit || list.empty()) {
        effect = QXEffectPool::obtain(url, true, playSound);
        if (!effect)
            return nullptr;
        list.push_back(effect);
    } else if (limit < 2) {
        effect = list.front().get();
    } else {
        // The list works as a ring: with a limit of 3 and A, B, C listed, A is taken and moved to
        // the back, leaving B, C, A, so the next call reuses B.
        effect = list.front().get();
        list.erase(list.begin());
        list.push_back(effect);
    }
    effect->delay = delay;
    // A positive duration is used as given and a negative one is stored as 0; both count as set.
    // Zero leaves the effect's own values alone.
    if (duration > 0.0f) {
        effect->duration = duration;
        effect->durationSet = true;
    } else if (duration < 0.0f) {
        effect->duration = 0.0f;
        effect->durationSet = true;
    }
    bindEffect(effect);
    QXAxisBox& box = getAxisBox();
    if (bind) {
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        if (offset) {
            px = offset->x;
            py = offset->y;
            pz = offset->z;
        } else if (fraction && !box.empty) {
            // Fractions are of the box's size, with x and y measured from the avatar's origin but
            // z from the box's bottom. A box from 0 to 180 with a z fraction of 0.5 puts the
            // effect at 90. An offset, if given, wins and the fraction is not read.
            px = (box.maximum.x - box.minimum.x) * fraction->x;
            py = (box.maximum.y - box.minimum.y) * fraction->y;
            pz = box.minimum.z + (box.maximum.z - box.minimum.z) * fraction->z;
        }
        effect->setPosition(px, py, pz);
        effect->setZOrder(kEffectZOrder);
        addChild(effect, -1);
        effect->bindBoneName.clear();
        // Replayed last, once position and parent are set, so it starts in the right place.
        effect->replay();
    } else {
        // An avatar with an owner takes place, heading and z order from that owner, not from
        // itself.
        QXObj3D* placeFrom = this;
        if (auto* ownerObject = owner.get())
            placeFrom = ownerObject;
        float px = placeFrom->getPositionX(), py = placeFrom->getPositionY(), pz = placeFrom->getPositionZ();
        // Here the offset replaces the position outright, and a fraction is still added to it
        // further down, unlike in the bound case.
        if (offset) {
            px = offset->x;
            py = offset->y;
            pz = offset->z;
        }
        float heading = rotation == -1 ? placeFrom->getRotationZ() : static_cast<float>(rotation);
        // Zeroed before the fraction is turned below, so an effect that keeps its own rotation
        // gets an unturned shift as well.
        if (effect->isInited() && effect->retainRotate)
            heading = 0.0f;
        effect->setRotationZ(heading);
        if (fraction && !box.empty) {
            if (fraction->x != 0.0f || fraction->y != 0.0f) {
                const float dx = (box.maximum.x - box.minimum.x) * fraction->x;
                const float dy = (box.maximum.y - box.minimum.y) * fraction->y;
                // Turns the shift by the heading about the z axis: 10 along x with a heading of 90
                // becomes 10 along y. Height is not affected by the turn, so z is added on its
                // own.
                const double radians = static_cast<double>(heading) * 3.14159265358979 / 180.0;
                const float c = static_cast<float>(std::cos(radians));
                const float s = static_cast<float>(std::sin(radians));
                px += dx * c - dy * s;
                py += dx * s + dy * c;
            }
            pz += box.minimum.z + (box.maximum.z - box.minimum.z) * fraction->z;
        }
        effect->setPosition(px, py, pz);
        effect->setZOrder(placeFrom->zOrder);
        if (QXLayer* layer = QXLayer::effectLayer())
            layer->addChild(effect, -1);
        effect->bindBoneName.clear();
        effect->replay();
    }
    // A positive duration sends the effect to the point or target; a duration of exactly 0 with a
    // target makes it follow that target. A negative duration does neither, nor does a point with
    // a duration of 0.
    if ((targetPoint || target) && duration > 0.0f) {
        if (auto* targetEntity = dynamic_cast<QXEntity*>(target))
            targetEntity->attachedEffect = effect;
        effect->moveToTarget(targetPoint, target, duration);
    } else if (target && duration == 0.0f) {
        if (auto* targetEntity = dynamic_cast<QXEntity*>(target))
            targetEntity->attachedEffect = effect;
        effect->followTarget = target;
    }
    return effect;
}

// The index counts entries, not living effects. An effect that is gone keeps its place until
// setEffectSystem next tidies the list, so one index may give null while a later one gives an
// effect.
QXCharacterEffect* QXAvatar::getEffectSystem(const std::string& url, int index) const
{
    auto found = effects.find(url);
    if (found == effects.end() || index < 0 || static_cast<size_t>(index) >= found->second.size())
        return nullptr;
    return found->second[static_cast<size_t>(index)].get();
}

// Counts living effects only, so it can be smaller than the number of entries getEffectSystem
// indexes.
int QXAvatar::getEffectCount(const std::string& url) const
{
    auto found = effects.find(url);
    if (found == effects.end())
        return 0;
    return static_cast<int>(std::count_if(found->second.begin(), found->second.end(),
                                          [](const QXWeakRef<QXCharacterEffect>& e) { return e.get() != nullptr; }));
}

void QXAvatar::removeEffectSystem(const std::string& url, QXCharacterEffect* effect)
{
    if (effect) {
        // Whichever list holds it: the url a script passes along with the
        // effect need not be the one it was played under, and an effect
        // still loading its pack has no url of its own yet. An effect this
        // avatar does not list is not its to give back.
        for (auto& entry : effects) {
            auto& list = entry.second;
            auto it = std::find_if(list.begin(), list.end(),
                                   [effect](const QXWeakRef<QXCharacterEffect>& e) { return e.get() == effect; });
            if (it == list.end())
                continue;
            // Unlisted before it is recycled, so a listener that reports the effect again finds
            // nothing to give back.
            list.erase(it);
            QXEffectPool::recycle(effect);
            return;
        }
        return;
    }
    auto found = effects.find(url);
    if (found == effects.end())
        return;
    std::vector<QXWeakRef<QXCharacterEffect>> list;
    // Swapped out because recycling tells listeners. An effect one of them starts under this url
    // lands in the emptied list and is not recycled by this loop.
    list.swap(found->second);
    for (auto& entry : list)
        QXEffectPool::recycle(entry.get());
}

// Gives 1 only if the effect was listed under its own resUrl and has been recycled here. Anything
// else, such as a foreign object or an effect already removed, gives 0 and changes nothing.
int QXAvatar::effectFinished(QXObject* object)
{
    auto* effect = dynamic_cast<QXCharacterEffect*>(object);
    if (!effect)
        return 0;
    auto found = effects.find(effect->resUrl);
    if (found == effects.end())
        return 0;
    auto& list = found->second;
    auto it = std::find_if(list.begin(), list.end(),
                           [effect](const QXWeakRef<QXCharacterEffect>& e) { return e.get() == effect; });
    if (it == list.end())
        return 0;
    list.erase(it);
    QXEffectPool::recycle(effect);
    return 1;
}

void QXAvatar::stopSound()
{
    QXSound* playing = sound.get();
    // Cleared before the sound is stopped, so a nested call finds none and returns. Only looped
    // sounds are kept here; updateAnimSet lets one-shot sounds run out.
    sound.reset();
    if (!playing)
        return;
    playing->stop();
    if (QXSoundManager::instance)
        QXSoundManager::instance->destroySound(playing);
}

void QXAvatar::setPlaySound(bool on)
{
    playSound = on;
    // Switching on starts nothing by itself: the animation's sound comes with the next
    // updateAnimSet.
    if (on)
        return;
    stopSound();
    for (auto& entry : effects) {
        for (auto& effect : entry.second) {
            if (QXCharacterEffect* playing = effect.get())
                playing->stopSound();
        }
    }
}

void QXAvatar::setBeAttack(bool on, int durationMs)
{
    mDrawState.hitFlag = on;
    // Stored as an end time: 300 ms asked for at 5000 gives 5300. The sum is made in double, so it
    // cannot overflow an int before it is converted.
    mDrawState.hitEndTime = ScriptNumber::toInteger<int>(static_cast<double>(durationMs) + nowMs());
}

template <typename Owner, typename Value>
void QXAvatar::forwardToParts(void (Owner::*set)(Value), Value value, bool placeholderToo)
{
    for (QXEntity* part : livingParts())
        (part->*set)(value);
    if (QXEntity* shown = placeholderToo ? placeholder.get() : nullptr)
        (shown->*set)(value);
}

void QXAvatar::setPlaySpeed(float speed)
{
    playSpeed = speed;
    forwardToParts(&QXEntity::setPlaySpeed, speed);
}

void QXAvatar::setOpenBlend(bool on)
{
    openBlend = on;
    forwardToParts(&QXEntity::setOpenBlend, on);
}

void QXAvatar::setLoadPriority(int priority)
{
    // Also used for the packs and sounds this avatar asks for from now on.
    loadPriority = priority;
    forwardToParts(&QXEntity::setLoadPriority, priority);
}

void QXAvatar::setShowGray(bool on)
{
    showGray = on;
    forwardToParts(&QXEntity::setShowGray, on);
}

void QXAvatar::setLampLight(QXColor* light)
{
    QXEntity::setLampLight(light);
    forwardToParts(&QXEntity::setLampLight, light);
}

void QXAvatar::setLighting(bool on)
{
    lighting = on;
    forwardToParts(&QXEntity::setLighting, on);
}

void QXAvatar::setSpecular(bool on)
{
    // Only the switches: the parts' normal and specular maps are asked for
    // when their own textures are next named, not by the character.
    specular = on;
    for (QXEntity* part : livingParts())
        part->specular = on;
}

void QXAvatar::setShowShadow(bool on)
{
    showShadow = on;
    forwardToParts(&QXEntity::setShowShadow, on, true);
}

void QXAvatar::setShowGlow(bool on)
{
    showGlow = on;
    forwardToParts(&QXEntity::setShowGlow, on, true);
}

void QXAvatar::setShowEdge(bool on)
{
    showEdge = on;
    forwardToParts(&QXEntity::setShowEdge, on, true);
}

void QXAvatar::setAnimSet(const std::string& url)
{
    // Only the latest url is kept while packs are pending. Until the last one arrives, the old set
    // stays in use.
    if (sLoadUsePack && !pendingPacks.empty()) {
        deferredAnimSet = url;
        return;
    }
    QXMovable::setAnimSet(url);
}

void QXAvatar::setAnimName(const std::string& animName, const std::string& next, bool playOnce, bool restart,
                           bool holdEnd, bool fromHit)
{
    QXWeakRef<QXAvatar> alive(this);
    // If play turns the request down, the stored follow-up name stays too. The placeholder is
    // still told, as it keeps an animation state of its own.
    if (animState.play(animName, playOnce, restart, holdEnd, fromHit)) {
        nextAnimName = next;
        updateAnimSet();
        if (!alive)
            return;
    }
    if (QXEntity* shown = placeholder.get())
        shown->setAnimName(animName, next, playOnce, restart, holdEnd, fromHit);
}

// Resolves the current name to a record, changes the sound over and loads the record's skeleton
// into each part and attached model. Nothing happens without a set, and an unresolved record stops
// it before the sound is touched.
void QXAvatar::updateAnimSet()
{
    // The avatar has no mesh: its skeletons are its parts'.
    QXAnimationSet* set = animSet.get();
    if (!set)
        return;
    // A set whose first name is the word null puts that name in place of the current one, even if
    // one was chosen.
    if (animState.name.empty() || set->firstAnimName == "null")
        animState.name = set->firstAnimName;
    if (!animState.name.empty() && animState.resolve(this, set))
        joinScheduler();
    // A skeleton load may call its listeners at once, and a script among them
    // may remove the record from its set: it is read through the weak
    // reference before each part.
    const QXWeakRef<QXAnimation>& anim = animState.anim;
    if (!anim)
        return;
    // The old loop must end before the new sound is stored, or its reference would be overwritten
    // and nothing here could stop it.
    stopSound();
    const std::string soundFile = anim->soundFile;
    if (playSound && !soundFile.empty() && QXSoundManager::instance) {
        if (animState.once)
            QXSoundManager::instance->playSound(soundFile, false, loadPriority);
        else
            sound = QXSoundManager::instance->playSound(soundFile, true, loadPriority);
    }
    // A reference of its own, apart from the one in animState: if a listener starts another
    // animation, this loop still gives its parts one and the same record, and it ends if that
    // record is deleted.
    const QXWeakRef<QXAnimation> held(anim);
    for (QXEntity* part : livingParts()) {
        if (!held)
            return;
        part->loadAnimSkeleton(held.get());
    }
    for (auto& model : modelEntities) {
        QXEntity* entity = model.get();
        if (entity && held)
            entity->loadAnimSkeleton(held.get());
    }
}

int QXAvatar::setFrameID(int frame)
{
    for (QXEntity* part : livingParts())
        part->setFrameID(frame);
    for (auto& model : modelEntities) {
        if (QXEntity* entity = model.get())
            entity->setFrameID(frame);
    }
    return 0;
}

// Does not look for duplicates; attachEffectModel does so before it calls this.
void QXAvatar::addModelEntity(QXEntity* entity)
{
    if (entity)
        modelEntities.push_back(entity);
}

void QXAvatar::attachEffectModel(QXEntity* model, uint32_t rgb)
{
    if (!model)
        return;
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives red 1, green 128/255 (about 0.5) and blue
    // 0. Alpha is left as it was.
    model->color.r = static_cast<float>((rgb >> 16) & 0xFFu) / 255.0f;
    model->color.g = static_cast<float>((rgb >> 8) & 0xFFu) / 255.0f;
    model->color.b = static_cast<float>(rgb & 0xFFu) / 255.0f;
    const bool listed = std::any_of(modelEntities.begin(), modelEntities.end(),
                                    [model](const QXWeakRef<QXEntity>& e) { return e.get() == model; });
    // For a model already attached, the call only changes its colour.
    if (listed)
        return;
    model->setOpenBlend(openBlend);
    addChild(model, -1);
    model->bindBoneName.clear();
    QXAnimationSet* set = getAnimSet();
    // The model starts on the avatar's current animation, so it moves along without waiting for
    // the next change.
    if (QXAnimation* playing = set ? set->getAnim(getAnimName()) : nullptr)
        model->loadAnimSkeleton(playing);
    addModelEntity(model);
}

void QXAvatar::detachEffectModel(QXEntity* model)
{
    if (!model)
        return;
    if (QXDisplayContainer* holder = model->getParent())
        holder->removeChild(model, false);
    // Takes out each entry for the model, so one that was added twice is gone after a single call.
    modelEntities.erase(std::remove_if(modelEntities.begin(), modelEntities.end(),
                                       [model](const QXWeakRef<QXEntity>& e) { return e.get() == model; }),
                        modelEntities.end());
}

void QXAvatar::resetChildRibbons()
{
    for (QXEntity* part : livingParts())
        part->resetChildRibbons();
}

int QXAvatar::syncShowPatch(QXEntity* source)
{
    // Without a source the parts keep what they have, whereas syncShowGhost clears the trail in
    // that case.
    if (!source)
        return 0;
    for (QXEntity* part : livingParts()) {
        part->patchMode = source->patchMode;
        part->patchDelay = source->patchDelay;
        part->patchCount = source->patchCount;
        part->patchTotal = source->patchTotal;
        part->patchColor = source->patchColor;
        part->patchDensity = source->patchDensity;
        part->patchEdge = source->patchEdge;
    }
    return 0;
}

// Records one more step of each part's trail. With a count of 3, the first three calls make new
// records; the fourth takes the oldest from the front, refills it and puts it at the back.
int QXAvatar::syncShowGhost(QXEntity* source)
{
    for (QXEntity* part : livingParts()) {
        if (!source) {
            part->ghostFrames.clear();
            continue;
        }
        part->showGhost = source->showGhost;
        part->ghostCount = source->ghostCount;
        part->ghostColor = source->ghostColor;
        // Past this point the count is at least 1, so when no new record is made the list has one
        // to take from its front.
        if (part->ghostCount <= 0)
            continue;
        std::unique_ptr<GhostRecord> record;
        if (static_cast<int>(part->ghostFrames.size()) < part->ghostCount) {
            record = std::make_unique<GhostRecord>();
        } else {
            record = std::move(part->ghostFrames.front());
            part->ghostFrames.pop_front();
        }
        record->matrix = part->worldMatrix;
        record->skeleton = part->getSkeleton();
        record->frame = part->shownFrame;
        part->ghostFrames.push_back(std::move(record));
    }
    return 0;
}

// The box of what is on screen: the placeholder if there is one, else the body, else the avatar's
// own.
QXAxisBox& QXAvatar::getAxisBox()
{
    QXEntity* shown = placeholder.get();
    if (!shown)
        shown = getEntity(PART_BODY);
    if (!shown)
        return axisBox;
    // Copied into a member so that the returned reference outlives the entity. The next call may
    // overwrite it.
    mShownBox = shown->getAxisBox();
    return mShownBox;
}

float QXAvatar::getBoxHeight()
{
    QXImage3D* image = mDrawState.loadingImage.get();
    // While the loading image stands in, its height plus 10 is used: a texture 120 high gives 130.
    // Afterwards it is the top of the box above the origin, not the box's extent.
    if (!poseReady && image && image->getTexture())
        return static_cast<float>(image->getTexture()->getHeight()) + 10.0f;
    const QXAxisBox& box = getAxisBox();
    return box.empty ? 0.0f : box.maximum.z;
}

// Answers only while the loading image stands in for the avatar, and tests a sphere half the
// image's height in radius, resting on the avatar's origin. The hit point is not filled in.
bool QXAvatar::intersectRay(const QXRay& ray, QXVector4*)
{
    QXImage3D* image = mDrawState.loadingImage.get();
    if (poseReady || !image || !image->getTexture())
        return false;
    const float r = static_cast<float>(image->getTexture()->getHeight()) / 2.0f;
    QXVector3 centre;
    worldMatrix.transformVector(QXVector3(0.0f, 0.0f, r), &centre);
    const QXVector3 v(centre.x - ray.orig.x, centre.y - ray.orig.y, centre.z - ray.orig.z);
    // Zero if the ray has no direction or starts at the centre; the cosine below would then divide
    // by zero.
    const float lengths = ray.dir.length() * v.length();
    if (lengths == 0.0f)
        return v.length() <= r;
    const float cosine = (v.x * ray.dir.x + v.y * ray.dir.y + v.z * ray.dir.z) / lengths;
    // Distance from the centre to the ray's line, by the sine: 5 away with a cosine of 0.8 gives 5
    // * 0.6 = 3. The max keeps a cosine rounded slightly above 1 from putting a negative number
    // under the root.
    const float distance = v.length() * std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
    return distance <= r;
}

QXObj3D* QXAvatar::makePlaceholder()
{
    if (QXDefaultEntity::DEFAULT_MESH_URL.empty())
        return nullptr;
    QXEntity* shown = QXEntityPool::instance()->get(QXDefaultEntity::DEFAULT_MESH_URL, true, true, 0);
    if (!shown)
        return nullptr;
    shown->isPlaceholder = true;
    addChild(shown, -1);
    shown->setShowShadow(showShadow);
    shown->setShowGlow(showGlow);
    shown->setShowEdge(showEdge);
    shown->setReflection(openReflection);
    if (!animState.name.empty())
        shown->setAnimName(animState.name, nextAnimName);
    placeholder = shown;
    return shown;
}

// Empties the avatar: effects, parts and placeholder go back to their pools, loads are withdrawn
// and packs released, and the base class is reset last.
void QXAvatar::reset()
{
    mDrawState.shadowImage.reset();
    mDrawState.loadingImage.reset();
    std::map<std::string, std::vector<QXWeakRef<QXCharacterEffect>>> playing;
    // Lists are swapped into locals before anything is recycled, so listeners that reach this
    // avatar meanwhile see it already empty.
    playing.swap(effects);
    for (auto& entry : playing) {
        for (auto& effect : entry.second)
            QXEffectPool::recycle(effect.get());
    }
    std::map<int, QXWeakRef<QXEntity>> held;
    held.swap(parts);
    for (auto& part : held) {
        if (QXEntity* entity = part.second.get())
            QXEntityPool::instance()->recycle(entity);
    }
    if (QXEntity* shown = placeholder.get()) {
        placeholder.reset();
        QXEntityPool::instance()->recycle(shown);
    }
    // The draw state has its own pointer to the placeholder, which would otherwise still name the
    // recycled entity.
    mDrawState.placeholder = nullptr;
    stopSound();
    if (QXAssets* assets = QXAssets::instance) {
        for (auto& pending : pendingPacks)
            assets->removeLoad(pending.second, QXFunction::fromMethod(this, &QXAvatar::onPackArrived));
    }
    pendingPacks.clear();
    releasePacks();
    deferredAnimSet.clear();
    QXEntity::reset();
}

void QXAvatar::render(QXRenderStateStack* stack)
{
    // If the placeholder was replaced or deleted elsewhere, the draw state's pointer is out of
    // date and is dropped before it can be drawn.
    if (mDrawState.placeholder && mDrawState.placeholder != placeholder.get())
        mDrawState.placeholder = nullptr;
    QXEntityDrawState state;
    describe(state);
    mDrawState.defaultModel = !QXDefaultEntity::DEFAULT_MESH_URL.empty();
    mDrawState.loaded = isLoaded();
    mDrawState.loadProgress = getLoadProgress();
    mDrawState.flyHeight = getShadowDrop();
    QXDisplayContainer* container = getParent();
    mDrawState.parentIsSprite3D = container && container->isTypeAs(&QXSprite3D::sType);
    QXEntityDraw::renderAvatar(mDrawState, state, stack);
    // Cleared after drawing, so a stop asked for before this frame counts for this draw only.
    ribbonsStopped = false;
}
