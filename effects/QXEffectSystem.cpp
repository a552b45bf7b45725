/*
 * Plays an effect: particle systems read from an effect file, or copied from a living effect that
 * read it, plus changes to the owner's look. setEffect gets the file, loadXML or copyFrom fills in
 * the settings and systems, and finishLoad joins the groups, starts clock, culling and sound, and
 * raises OBJ_INITED. advance runs the clock until playOut tells the listeners and the owner, then
 * stops. Systems are kept both in mParticleSystems and, by name, in mByName, and the two must
 * change together. updateBinding applies flow, ghost, ribbon, tint and model to the owner;
 * detachOwner ends them.
 */
#include "effects/QXEffectSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "character/QXAvatar.h"
#include "character/QXEntity.h"
#include "character/QXEntityPool.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXTween.h"
#include "core/QXTweenProp.h"
#include "core/QXUtils.h"
#include "core/QXXML.h"
#include "core/ScriptNumber.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXParticleGroup.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "platform/sound/QXSound.h"
#include "platform/sound/QXSoundManager.h"
#include "render/QXCamera.h"
#include "render/QXRenderContext.h"
#include "render/QXRenderer.h"

QX_DEFINE_TYPE(QXEffectSystem, QXObj3D)

bool QXEffectSystem::sLoadUsePack = false;

namespace {

// Effect files are downloaded content: a document may list no more systems
// and groups than this, so a hostile file cannot make an effect without end.
constexpr int kMaxEntries = QXEffectSystem::kMaxEntries;

// Neither empty nor a folder.
bool isFileUrl(const std::string& url)
{
    return !url.empty() && url.back() != '/';
}

// Takes one byte out of a packed 0xRRGGBB value and scales it to 0..1: 0xFF8000 with shift 8 gives
// 0x80, 128 / 255, about 0.5.
float byteOf(uint32_t rgb, int shift)
{
    return static_cast<float>((rgb >> shift) & 0xFFu) / 255.0f;
}

// The top byte is ignored and the colour's alpha keeps its value.
void setColourBytes(QXColor& colour, uint32_t rgb)
{
    colour.r = byteOf(rgb, 16);
    colour.g = byteOf(rgb, 8);
    colour.b = byteOf(rgb, 0);
}

// Heading in degrees, 0 toward negative y and 90 toward positive x: (1, 0) gives 90, (1, 1) gives
// 45 + 90 = 135 and (-1, 0) gives 270. dx of 0 is answered apart because it is the divisor; a zero
// vector gives 0.
float headingTo(float dx, float dy)
{
    if (dx == 0.0f)
        return dy > 0.0f ? 180.0f : 0.0f;
    return std::atan(dy / dx) / 0.017453292f + (dx > 0.0f ? 90.0f : 270.0f);
}

// Seconds to whole milliseconds within an int: 1.5 gives 1500, and 3000000 s, which is past the
// range, gives the largest int.
int saturatedMs(float seconds)
{
    const double ms = static_cast<double>(seconds) * 1000.0;
    // Written as a negation so that NaN, which fails the comparison, gives 0 along with negative
    // times.
    if (!(ms > 0.0))
        return 0;
    if (ms >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

// Counts read from a file: negative values read as 0.
uint32_t readCount(QXXML* node, const char* name)
{
    const int value = node->getInt(name);
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}

bool readFlag(QXXML* node, const char* name)
{
    // Any number but 1, 2 included, reads as false.
    return node->getInt(name) == 1;
}

// The "x", "y", "z" of a child element; 0 for each when the child is missing.
QXVector3 readTriple(QXXML* node, const char* name)
{
    // The node that element returns is ours to delete. A null one and one without an element both
    // count as missing.
    std::unique_ptr<QXXML> child(node->element(name));
    if (!child || !child->hasElement())
        return QXVector3(0.0f, 0.0f, 0.0f);
    return QXVector3(child->getNumber("x"), child->getNumber("y"), child->getNumber("z"));
}

// Writes the form readTriple reads back; when no child can be inserted the triple is left out.
void writeTriple(QXXML* node, const char* name, float x, float y, float z)
{
    std::unique_ptr<QXXML> child(node->insert(name));
    if (!child)
        return;
    child->setNumber("x", x);
    child->setNumber("y", y);
    child->setNumber("z", z);
}

// Runs read on the named child when the document has it.
template <class Read>
void withElement(QXXML* root, const char* name, Read read)
{
    // When the child is missing, read is not run and the fields it would fill keep their earlier
    // values, where readTriple would give zeros.
    std::unique_ptr<QXXML> child(root->element(name));
    if (child && child->hasElement())
        read(child.get());
}

// The extension alone picks the system's class on loading, so saveXML has to write the same one.
bool isEntityFile(const std::string& file)
{
    return QXUtils::getPostfix(file) == ".particlex";
}

// The entity system class of the effect library; null (with one line) when
// it is not registered.
QXParticleSystem* createEntitySystem()
{
    // The class is found by its registered type name. A missing type, a failed creation and an
    // object of another class all end in the null branch below.
    QXObject::Type* type = QXObject::TYPE("QXParticleSystemEntity");
    QXObject* made = type ? QXObject::CREATE(type) : nullptr;
    auto* system = dynamic_cast<QXParticleSystem*>(made);
    if (!system) {
        // Holds an object only when the cast failed; deleting null does nothing.
        delete made;
        std::printf("EFFECT_ERROR: no entity particle systems in this build\n");
    }
    return system;
}

}  // namespace

QXEffectSystem::QXEffectSystem()
{
    autoDispose = false;
    touchable = false;
}

QXEffectSystem::~QXEffectSystem()
{
    // First in any case: the pending callbacks are bound to this object and must not outlive it.
    cancelLoads();
    // dispose has already given these back. An effect deleted without it still has marks on its
    // owner, pooled entities, a pack and perhaps a sound.
    if (!mDisposed) {
        detachOwner();
        QXEntityPool::instance()->recycle(mRibbonEntity.get());
        QXEntityPool::instance()->recycle(mModelEntity.get());
        releasePack();
        stopSound();
    }
    // What dispose has not handed to the dispose pool is still ours. An
    // effect deleted inside one of its systems' callbacks leaves those to
    // the next flush.
    const std::vector<QXParticleSystem*> systems = mParticleSystems.items();
    // The lists are emptied before the systems are freed, which is why the loop walks a copy:
    // nothing reached while one is freed finds it still listed here.
    mParticleSystems.clear();
    mByName.clear();
    mParticleGroups.clear();
    for (QXParticleSystem* system : systems) {
        // Leaves the system no link back to an effect that is going away.
        system->setHolder(nullptr);
        QXLifetime::free(system);
    }
}

// --- time line ---

float QXEffectSystem::ownerPlaySpeed() const
{
    // No owner, or one that is not a QXMovable, counts as normal speed.
    if (auto* movable = dynamic_cast<QXMovable*>(owner.get()))
        return movable->playSpeed;
    return 1.0f;
}

// The file's time scale times the owner's play speed: 2 on an owner playing at 0.5 gives 1. The
// clock and the flight times both use it.
float QXEffectSystem::hostTimeScale() const
{
    return owner ? mTimeScale * ownerPlaySpeed() : mTimeScale;
}

// One step of the clock: 16 ms at a scale of 2 add 0.032 s to mElapsed. While paused or hidden the
// time stands still, so a hidden effect does not play out.
void QXEffectSystem::advance(float ms)
{
    if (mPause || !visible)
        return;
    float dt = static_cast<float>(static_cast<double>(ms) / 1000.0) * hostTimeScale();
    // A time scale set to NaN or an infinity stops the clock for that step
    // instead of leaving it NaN for good.
    if (!std::isfinite(dt))
        dt = 0.0f;
    mElapsed += dt;
    if (delay > 0.0f) {
        if (mElapsed < delay)
            return;
        // The delay is over: the effect jumps to the target once and lets go of it, so
        // prepareRender no longer follows it through followTarget.
        if (QXObj3D* target = followTarget.get()) {
            followObject(target);
            followTarget.reset();
        }
    }
    // mElapsed counts the delay too: delay 1 and duration 2 play out once it passes 3. A duration
    // of 0 means no end.
    if (duration > 0.0f && mElapsed > delay + duration)
        playOut();
}

void QXEffectSystem::playOut()
{
    // Kept from before the event: a listener may detach the effect, and the owner it played for is
    // still told that it finished.
    QXWeakRef<QXObj3D> playedFor = owner;
    // A listener may delete the effect: nothing more is done to it then.
    QXWeakRef<QXEffectSystem> alive(this);
    // replay raises this count, so comparing it after the dispatch tells a new play from the one
    // that ended.
    const uint64_t play = mPlays;
    QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
    dispatch(&event);
    // Played again from a listener (a looping aura): the new play is its
    // owner's, neither given back nor stopped.
    if (!alive || mPlays != play)
        return;
    // The owner may recycle the effect: that disposes it and leaves the
    // delete to the end of the frame, so the effect stays valid here.
    if (QXObj3D* target = playedFor.get())
        target->effectFinished(this);
    // Asked again, because effectFinished runs the owner's code, which may delete the effect.
    if (!alive)
        return;
    stop();
    // The editor keeps a finished effect in view; elsewhere it stays hidden until replay shows it.
    if (!QXAssets::FOR_EDITOR)
        visible = false;
}

// Starts the play over with the systems already loaded. stop clears the owner, so an effect that
// should be tied to one again needs its owner set before this call.
void QXEffectSystem::replay()
{
    ++mPlays;
    axisBox.empty = true;
    mElapsed = 0.0f;
    mPause = false;
    updateBinding();
    for (QXParticleSystem* system : mParticleSystems)
        system->initTotalParticles();
    QXScheduler* scheduler = QXScheduler::instance();
    // An effect without an end is not put in the scheduler here, so its clock is not run from this
    // call.
    if (duration > 0.0f && scheduler)
        scheduler->addAnimatable(this);
    if (!QXAssets::FOR_EDITOR) {
        // stop ends the culling timer; one still running from an unbroken play is kept rather than
        // started over.
        if (mSceneEffect && !mCullTimer.running())
            startCulling();
        visible = true;
    }
    restartSound();
}

// Ends the play but keeps the systems and the file's settings, so that replay can start it again.
// The owner is let go of.
void QXEffectSystem::stop()
{
    // Both stages of a flight end here: the tween already moving the effect and the timer still
    // waiting out the delay.
    QXTween::disposeTween(this, nullptr);
    mFlyTimer.stop();
    QXScheduler* scheduler = QXScheduler::instance();
    if (scheduler)
        scheduler->removeAnimatable(this);
    mPause = true;
    detachOwner();
    for (QXParticleSystem* system : mParticleSystems) {
        if (scheduler)
            scheduler->removeAnimatable(system);
        system->pause();
    }
    mCullTimer.stop();
    stopSound();
}

// Unlike stop, this keeps the owner, the scheduler entry and the sound; the clock halts because
// advance returns on mPause, and resume goes on from the same mElapsed.
void QXEffectSystem::pause()
{
    mPause = true;
    for (QXParticleSystem* system : mParticleSystems)
        system->pause();
}

void QXEffectSystem::resume()
{
    mPause = false;
    for (QXParticleSystem* system : mParticleSystems)
        system->resume();
}

void QXEffectSystem::dispose()
{
    // Before the entities are recycled: stop detaches ribbon and model from the owner through
    // these references, and once they are reset it could not find them.
    stop();
    QXEntityPool::instance()->recycle(mRibbonEntity.get());
    mRibbonEntity.reset();
    QXEntityPool::instance()->recycle(mModelEntity.get());
    mModelEntity.reset();
    releasePack();
    cancelLoads();
    // Set before the event: a listener may delete the effect inside the dispatch, and the
    // destructor must then not give the same things back a second time.
    mDisposed = true;
    QXWeakRef<QXEffectSystem> alive(this);
    QXEvent event(this, QXObjEvent::OBJ_DISPOSE);
    dispatch(&event);
    if (!alive)
        return;
    // The container's dispose hands the particle systems to the dispose
    // pool: from here on they are not the effect's to delete.
    for (QXParticleSystem* system : mParticleSystems)
        system->setHolder(nullptr);
    mParticleSystems.clear();
    mByName.clear();
    // The group objects live on with the effect; only their member lists are emptied, since the
    // systems now belong to the dispose pool.
    for (auto& group : mParticleGroups) {
        group->systems.clear();
        group->pending.clear();
    }
    QXDisplayContainer::dispose();
}

// The caller's scale is kept apart from the file's total scale, so either can change without
// losing the other: a request of 2 with a total of 1.5 shows 3, and a total changed to 1 shows 2.
void QXEffectSystem::setScale(float sx, float sy, float sz)
{
    mRequestedScale = QXVector3(sx, sy, sz);
    applyScale();
}

void QXEffectSystem::setTotalScale(float scale)
{
    // Zero counts as no scale given and leaves the present one.
    if (scale == 0.0f)
        return;
    mTotalScale = scale;
    applyScale();
}

void QXEffectSystem::applyScale()
{
    // Calls the base class: this class's setScale would store the product as the request and call
    // applyScale again without end.
    QXSprite3D::setScale(mTotalScale * mRequestedScale.x, mTotalScale * mRequestedScale.y,
                         mTotalScale * mRequestedScale.z);
}

// Passed on to the systems listed now; one that joins later takes the colour in appendSystem.
void QXEffectSystem::setColor(float r, float g, float b, float a)
{
    QXObj3D::setColor(r, g, b, a);
    for (QXParticleSystem* system : mParticleSystems)
        system->setColor(r, g, b, a);
}

// For an effect built by hand: it counts as loaded without a file, and listeners get the same
// event as after a load.
void QXEffectSystem::initWithEmpty()
{
    inited = true;
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

// --- sound ---

void QXEffectSystem::stopSound()
{
    QXSound* sound = mSoundHandle.get();
    // Cleared before the sound is destroyed, so a call that comes back here has nothing left to
    // stop.
    mSoundHandle.reset();
    if (sound && QXSoundManager::instance)
        QXSoundManager::instance->destroySound(sound);
}

// Turning the sound off stops it at once; turning it on starts nothing until the next replay or
// load.
void QXEffectSystem::setPlaySound(bool on)
{
    playSound = on;
    if (!on)
        stopSound();
}

void QXEffectSystem::restartSound()
{
    stopSound();
    if (!playSound || mSoundFile.empty() || !QXSoundManager::instance)
        return;
    QXSound* sound = QXSoundManager::instance->playSound(mSoundFile, duration == 0.0f, 0);
    // Only the sound of an effect without an end is kept for stopSound. For a finite effect no
    // handle is held, so stop does not cut its sound short.
    if (duration == 0.0f)
        mSoundHandle = sound;
}

// --- loading ---

void QXEffectSystem::setEffect(const std::string& url, bool usePack)
{
    if (url.empty())
        return;
    // Its own url again: the effect already holds (or awaits) that file.
    if (url == resUrl && (inited || !mPendingDocument.empty()))
        return;
    QXAssets* assets = QXAssets::instance;
    // The pack comes first: "fx/fire.effect" asks for "fx/fire.pack", and the document is read by
    // a second call with usePack false once the pack is there.
    if (sLoadUsePack && usePack && !QXAssets::FOR_EDITOR) {
        const std::string packUrl = QXUtils::trimPostfix(url) + ".pack";
        if (QXPackFile* held = mPack.get()) {
            if (held->getUrl() == packUrl)
                return;
        }
        releasePack();
        if (QXPackFile* known = assets ? assets->getPackFile(packUrl) : nullptr) {
            // Our own count lifts the pack above the limit at which the resource manager frees
            // idle packs; releasePack gives it back.
            known->retain();
            mPack = known;
            setEffect(url, false);
            return;
        }
        // The same pack is already on its way, and onPack will carry on from there.
        if (!assets || mPendingPack == packUrl)
            return;
        // Drops the earlier requests, so that an older file cannot arrive later and replace this
        // one.
        cancelLoads();
        mPendingPack = packUrl;
        assets->loadFile(packUrl, QXFunction::fromMethod(this, &QXEffectSystem::onPack));
        return;
    }
    cancelLoads();
    // Must be set before loadXML, which finds and records the definition under this url and takes
    // the folder of the particle files from it.
    resUrl = url;
    if (!assets)
        return;
    // A document already loaded is read within this call, so OBJ_INITED can be raised before
    // setEffect returns: listeners have to be added beforehand.
    if (QXXML* document = assets->getXML(url)) {
        loadXML(document);
        return;
    }
    // Noted before the request, because onDocument learns from it which file arrived.
    mPendingDocument = url;
    assets->loadFile(url, QXFunction::fromMethod(this, &QXEffectSystem::onDocument));
}

void QXEffectSystem::onPack(void* arg)
{
    // Copied and cleared first: the setEffect call below cancels pending loads and would otherwise
    // try to take back the one that just arrived.
    const std::string packUrl = mPendingPack;
    mPendingPack.clear();
    QXAssets* assets = QXAssets::instance;
    QXPackFile* pack = assets && !packUrl.empty() ? assets->getPackFile(packUrl) : nullptr;
    // A pack that failed to load ends it here: the document is not asked for by itself.
    if (!pack)
        return;
    releasePack();
    pack->retain();
    mPack = pack;
    // Turns the pack's name into the document's, "fx/fire.pack" into "fx/fire.effect". Passing
    // false keeps setEffect from going back to the pack.
    setEffect(QXUtils::trimPostfix(packUrl) + ".effect", false);
}

void QXEffectSystem::onDocument(void* arg)
{
    const std::string url = mPendingDocument;
    mPendingDocument.clear();
    QXAssets* assets = QXAssets::instance;
    // After a failed load no url is pending, so an effect not yet inited asks for the file anew
    // when the same url is set again.
    if (QXXML* document = assets && !url.empty() ? assets->getXML(url) : nullptr)
        loadXML(document);
}

void QXEffectSystem::cancelLoads()
{
    QXAssets* assets = QXAssets::instance;
    // The url and method are the ones given to loadFile, which tells the queue whose request to
    // drop.
    if (assets && !mPendingDocument.empty())
        assets->removeLoad(mPendingDocument, QXFunction::fromMethod(this, &QXEffectSystem::onDocument));
    if (assets && !mPendingPack.empty())
        assets->removeLoad(mPendingPack, QXFunction::fromMethod(this, &QXEffectSystem::onPack));
    mPendingDocument.clear();
    mPendingPack.clear();
}

// Pairs with the retain in setEffect and onPack; after the reset a second call releases nothing.
void QXEffectSystem::releasePack()
{
    if (QXPackFile* pack = mPack.get())
        pack->release();
    mPack.reset();
}

// Makes the system a child of the effect without listing it: the caller sets name, group,
// transform and file first, and then appendSystem files it under its name.
QXParticleSystem* QXEffectSystem::makeSystem(const std::string& file, bool entityKind)
{
    QXParticleSystem* system = entityKind ? createEntitySystem() : QXParticleSystemRender::createObj();
    if (!system)
        return nullptr;
    system->owner = this;
    system->setTouchable(QXAssets::FOR_EDITOR);
    addChild(system, -1);
    system->bindBoneName.clear();
    return system;
}

// Expects the system to be a child already and its name to be set, since the name becomes its key
// in mByName.
void QXEffectSystem::appendSystem(QXParticleSystem* system)
{
    system->setColor(color.r, color.g, color.b, color.a);
    // The billboards draw again at each of the effect's repeat offsets.
    system->setRepeatOffsets(&repeatOffsets);
    // Through the holder another effect can ask this one to let go of the system before taking it
    // over.
    system->setHolder(this);
    // Listed before it is filed: the set of one name is ordered by the place in this list.
    mParticleSystems.push_back(system);
    fileByName(system);
}

void QXEffectSystem::readRoot(QXXML* root)
{
    const float fileDuration = root->getNumber("duration");
    // A duration given beforehand wins over the file's. durationSet lets a chosen 0 stand too,
    // which could not be told from an unset one by its value.
    if (duration == 0.0f && !durationSet)
        duration = fileDuration;
    const float timeScale = root->getNumber("timeScale");
    if (timeScale != 0.0f)
        mTimeScale = timeScale;
    setTotalScale(root->getNumber("totalScale"));
    mMountHeight = root->getNumber("mountHeight");
    mFollowTime = root->getNumber("followTime");
    retainRotate = readFlag(root, "retainRotate");
    if (retainRotate)
        setRotationZ(0.0f);
    mModelGray = root->getInt("modelGray");
    // Read as a signed number and cast with its bits kept: -1 becomes 0xFFFFFFFF.
    mModelColour = static_cast<uint32_t>(root->getInt("modelColour"));
    mSoundFile = root->get("soundFile");
    mFlyingLength = static_cast<float>(root->getInt("flyingLength"));
    mFlyingRotate = readFlag(root, "flyingRotate");
}

void QXEffectSystem::readElements(QXXML* root)
{
    withElement(root, "bind", [this](QXXML* e) {
        // The part name decides whether updateBinding ties the effect to its owner; the bone
        // serves systems that name none of their own.
        mBindPartName = e->get("part");
        mBindBoneName = e->get("bone");
    });
    withElement(root, "effectmodel", [this](QXXML* e) {
        mEffectModel = e->get("model");
        mEffectModelTexture = e->get("texture");
        mEffectModelColour = static_cast<uint32_t>(e->getInt("colour"));
        mEffectFlowSpeedX = e->getNumber("flowSpeedX");
        mEffectFlowSpeedY = e->getNumber("flowSpeedY");
    });
    withElement(root, "flow", [this](QXXML* e) {
        mFlowTexture = e->get("texture");
        mFlowTextureMask = e->get("textureMask");
        mFlowSpeedX = e->getNumber("speedX");
        mFlowSpeedY = e->getNumber("speedY");
        mFlowAlphaRange = e->getNumber("alphaRange");
        mFlowAlphaSpeed = e->getNumber("alphaSpeed");
        mFlowColour = static_cast<uint32_t>(e->getInt("colour"));
        mFlowMap = readFlag(e, "map");
    });
    withElement(root, "ghost", [this](QXXML* e) {
        // A negative count reads as 0, which updateBinding takes as no ghosts.
        mGhostCount = readCount(e, "count");
        mGhostInterval = e->getNumber("interval");
        mGhostColour = static_cast<uint32_t>(e->getInt("colour"));
    });
    withElement(root, "ribbon", [this](QXXML* e) {
        mRibbonModel = e->get("model");
        mRibbonTexture = e->get("texture");
        mRibbonSpace = readCount(e, "space");
        mRibbonColour = static_cast<uint32_t>(e->getInt("colour"));
    });
    withElement(root, "shake", [this](QXXML* e) {
        mShakeTime = e->getNumber("time");
        mShakeDuration = e->getNumber("duration");
        mShakeRange = e->getNumber("range");
        mShakeWaveLen = e->getNumber("wavelen");
    });
    withElement(root, "motionblur", [this](QXXML* e) {
        mMotionBlurTime = e->getNumber("time");
        mMotionBlurDuration = e->getNumber("duration");
    });
    withElement(root, "patch", [this](QXXML* e) {
        mPatchTime = e->getNumber("time");
        // updateBinding starts the patch only for a duration above 0, whatever the other values
        // say.
        mPatchDuration = e->getNumber("duration");
        mPatchColour = static_cast<uint32_t>(e->getInt("colour"));
        mPatchDensity = e->getNumber("density");
        mPatchEdge = e->getNumber("edge");
        mPatchDirection = readFlag(e, "direction");
    });
}

void QXEffectSystem::loadXML(QXXML* root)
{
    if (!root)
        return;
    // The editor neither copies nor records definitions: each load there reads the document it was
    // given.
    if (!QXAssets::FOR_EDITOR) {
        QXEffectSystem* definition = QXEffectDefinitions::find(resUrl);
        if (definition == this)
            return;  // the effect already holds what it defines
        if (definition) {
            copyFrom(definition);
            return;
        }
        QXEffectDefinitions::record(resUrl, this);
    }
    readRoot(root);
    readElements(root);
    // After both reads, since it applies their values to the owner, if one is set by now.
    updateBinding();
    // The document names its particle files relative to its own folder: "fx/" and "smoke.particle"
    // give "fx/smoke.particle".
    const std::string folder = QXUtils::trimFilename(resUrl);
    {
        std::unique_ptr<QXXML> entry(root->element("particle"));
        // n counts the entries read, not the systems made, so entries that fail use up the limit
        // as well.
        for (int n = 0; entry && entry->hasElement() && n < kMaxEntries; entry->nextElement(), ++n) {
            const std::string file = entry->get("file");
            QXParticleSystem* system = makeSystem(file, isEntityFile(file));
            if (!system)
                continue;
            system->name = entry->get("name");
            system->mGroupName = entry->get("group");
            const QXVector3 offset = readTriple(entry.get(), "offset");
            const QXVector3 rotate = readTriple(entry.get(), "rotate");
            const QXVector3 scale = readTriple(entry.get(), "scale");
            system->setPosition(offset.x, offset.y, offset.z);
            system->setRotation(rotate.x, rotate.y, rotate.z);
            system->setScale(scale.x, scale.y, scale.z);
            system->setParticleFile(folder + file);
            appendSystem(system);
        }
    }
    // In the editor the first group is one without a name; finishLoad puts the systems that name
    // no group into it.
    if (QXAssets::FOR_EDITOR)
        mParticleGroups.push_back(std::make_unique<QXParticleGroup>());
    {
        std::unique_ptr<QXXML> entry(root->element("group"));
        for (int n = 0; entry && entry->hasElement() && n < kMaxEntries; entry->nextElement(), ++n) {
            auto group = std::make_unique<QXParticleGroup>();
            group->name = entry->get("name");
            group->offset = readTriple(entry.get(), "offset");
            group->rotate = readTriple(entry.get(), "rotate");
            group->scale = readTriple(entry.get(), "scale");
            // Built from the three triples here, before joinGroup hands the matrix to the members.
            group->updateMatrix(QXAssets::FOR_EDITOR);
            mParticleGroups.push_back(std::move(group));
        }
    }
    finishLoad();
}

// Fills this effect from one already loaded, ending in finishLoad as loadXML does. Systems and
// groups are made anew, not shared, so either effect can be disposed without the other.
void QXEffectSystem::copyFrom(QXEffectSystem* d)
{
    if (!d || d == this)
        return;
    resUrl = d->resUrl;
    if (duration == 0.0f && !durationSet)
        duration = d->duration;
    if (d->mTimeScale != 0.0f)
        mTimeScale = d->mTimeScale;
    // Through the setter rather than the field, so that the scale requested for this effect is
    // multiplied in.
    setTotalScale(d->mTotalScale);
    mMountHeight = d->mMountHeight;
    mFollowTime = d->mFollowTime;
    retainRotate = d->retainRotate;
    if (retainRotate)
        setRotationZ(0.0f);
    mModelGray = d->mModelGray;
    mModelColour = d->mModelColour;
    mSoundFile = d->mSoundFile;
    mFlyingLength = d->mFlyingLength;
    mFlyingRotate = d->mFlyingRotate;
    mBindPartName = d->mBindPartName;
    mBindBoneName = d->mBindBoneName;
    mEffectModel = d->mEffectModel;
    mEffectModelTexture = d->mEffectModelTexture;
    mEffectModelColour = d->mEffectModelColour;
    mEffectFlowSpeedX = d->mEffectFlowSpeedX;
    mEffectFlowSpeedY = d->mEffectFlowSpeedY;
    mFlowTexture = d->mFlowTexture;
    mFlowTextureMask = d->mFlowTextureMask;
    mFlowSpeedX = d->mFlowSpeedX;
    mFlowSpeedY = d->mFlowSpeedY;
    mFlowAlphaRange = d->mFlowAlphaRange;
    mFlowAlphaSpeed = d->mFlowAlphaSpeed;
    mFlowColour = d->mFlowColour;
    mFlowMap = d->mFlowMap;
    mGhostCount = d->mGhostCount;
    mGhostInterval = d->mGhostInterval;
    mGhostColour = d->mGhostColour;
    mRibbonModel = d->mRibbonModel;
    mRibbonTexture = d->mRibbonTexture;
    mRibbonSpace = d->mRibbonSpace;
    mRibbonColour = d->mRibbonColour;
    mShakeTime = d->mShakeTime;
    mShakeDuration = d->mShakeDuration;
    mShakeRange = d->mShakeRange;
    mShakeWaveLen = d->mShakeWaveLen;
    mMotionBlurTime = d->mMotionBlurTime;
    mMotionBlurDuration = d->mMotionBlurDuration;
    mPatchTime = d->mPatchTime;
    mPatchDuration = d->mPatchDuration;
    mPatchColour = d->mPatchColour;
    mPatchDensity = d->mPatchDensity;
    mPatchEdge = d->mPatchEdge;
    mPatchDirection = d->mPatchDirection;
    updateBinding();
    for (QXParticleSystem* source : d->mParticleSystems.items()) {
        // The kind is taken from the source's type, not from a file extension as in loadXML, so a
        // system added later is copied as what it is.
        const bool entityKind = source->getType()->name == "QXParticleSystemEntity";
        QXParticleSystem* system = makeSystem(source->getResUrl(), entityKind);
        if (!system)
            continue;
        system->name = source->name;
        system->mGroupName = source->mGroupName;
        system->setPosition(source->getPositionX(), source->getPositionY(), source->getPositionZ());
        system->setRotation(source->getRotationX(), source->getRotationY(), source->getRotationZ());
        system->setScale(source->getScaleX(), source->getScaleY(), source->getScaleZ());
        // Passed on as it stands: loadXML joined the folder to it when the source was read.
        system->setParticleFile(source->getResUrl());
        appendSystem(system);
    }
    // Members are not copied along: finishLoad finds them among the new systems by group name.
    for (auto& source : d->mParticleGroups) {
        auto group = std::make_unique<QXParticleGroup>();
        group->name = source->name;
        group->offset = source->offset;
        group->rotate = source->rotate;
        group->scale = source->scale;
        group->updateMatrix(QXAssets::FOR_EDITOR);
        mParticleGroups.push_back(std::move(group));
    }
    finishLoad();
}

// The system is given the group's matrix with this effect beside it, so unlist has to clear both
// when the system leaves its group.
void QXEffectSystem::joinGroup(QXParticleSystem* system, QXParticleGroup* group)
{
    group->systems.push_back(system);
    system->setExternalMatrix(group->getMatrix(), this);
    // The matrix in force has changed, so the transform has to be worked out again.
    system->transformChanged = true;
}

// The common end of loadXML and copyFrom. It expects the systems and groups to be listed and the
// settings to be filled in.
void QXEffectSystem::finishLoad()
{
    QXParticleGroup* unnamed = nullptr;
    if (QXAssets::FOR_EDITOR && !mParticleGroups.empty() && mParticleGroups.front()->name.empty())
        unnamed = mParticleGroups.front().get();
    for (QXParticleSystem* system : mParticleSystems) {
        QXParticleGroup* group = findGroup(system->mGroupName);
        if (!group && QXAssets::FOR_EDITOR && system->mGroupName.empty())
            group = unnamed;
        // The loop walks the whole list, which may hold systems that joined their group before
        // this call.
        if (group && !group->hasMember(system))
            joinGroup(system, group);
    }
    if (duration > 0.0f) {
        if (QXScheduler* scheduler = QXScheduler::instance())
            scheduler->addAnimatable(this);
    }
    // Effects in the editor and those with mSceneEffect cleared, such as the effect pool's, are
    // not culled.
    if (!QXAssets::FOR_EDITOR && mSceneEffect && !mCullTimer.running())
        startCulling();
    restartSound();
    // Set before the event, so that a listener setting the same url again is turned away by
    // setEffect. The dispatch comes last because a listener may delete the effect.
    inited = true;
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

namespace {

// A scale of 0 reads as no scale (1): one too small for two decimals is
// written in full, so that the file reads back as the same effect.
void writeScale(QXXML* node, const char* name, float scale)
{
    std::string text = QXUtils::toText(scale);
    // 0.004 would come out as zero text and is written as "0.004" instead; 1.5 keeps its short
    // text.
    if (QXUtils::toNumber(text) == 0.0f && scale != 0.0f) {
        char full[32];
        std::snprintf(full, sizeof full, "%g", static_cast<double>(scale));
        text = full;
    }
    node->set(name, text);
}

}  // namespace

// The counterpart of readRoot, readElements and loadXML: a name changed here must change there
// too, or the value is lost when the file is read back.
void QXEffectSystem::saveXML(QXXML* node)
{
    if (!node)
        return;
    node->setNumber("duration", duration);
    writeScale(node, "timeScale", mTimeScale);
    writeScale(node, "totalScale", mTotalScale);
    node->setNumber("mountHeight", mMountHeight);
    node->setNumber("followTime", mFollowTime);
    node->setInt("retainRotate", retainRotate ? 1 : 0);
    node->setInt("modelGray", mModelGray);
    node->setInt("modelColour", static_cast<int>(mModelColour));
    node->set("soundFile", mSoundFile);
    // The file holds a whole number. Casting a float outside an int's range is undefined in C++,
    // so 3e9 is written as the largest int, and NaN, which is unequal to itself, as 0.
    const float length = std::trunc(mFlyingLength);
    node->setInt("flyingLength", length >= 2147483647.0f    ? std::numeric_limits<int>::max()
                                 : length <= -2147483648.0f ? std::numeric_limits<int>::min()
                                 : length == length         ? static_cast<int>(length)
                                                            : 0);
    node->setInt("flyingRotate", mFlyingRotate ? 1 : 0);
    // The inserted node's wrapper is ours to delete, and an element that could not be inserted is
    // skipped.
    auto element = [node](const char* name) { return std::unique_ptr<QXXML>(node->insert(name)); };
    if (auto e = element("bind")) {
        e->set("part", mBindPartName);
        e->set("bone", mBindBoneName);
    }
    if (auto e = element("effectmodel")) {
        e->set("model", mEffectModel);
        e->set("texture", mEffectModelTexture);
        e->setInt("colour", static_cast<int>(mEffectModelColour));
        e->setNumber("flowSpeedX", mEffectFlowSpeedX);
        e->setNumber("flowSpeedY", mEffectFlowSpeedY);
    }
    if (auto e = element("flow")) {
        e->set("texture", mFlowTexture);
        e->set("textureMask", mFlowTextureMask);
        e->setNumber("speedX", mFlowSpeedX);
        e->setNumber("speedY", mFlowSpeedY);
        e->setNumber("alphaRange", mFlowAlphaRange);
        e->setNumber("alphaSpeed", mFlowAlphaSpeed);
        e->setInt("colour", static_cast<int>(mFlowColour));
        e->setInt("map", mFlowMap ? 1 : 0);
    }
    if (auto e = element("ghost")) {
        e->setInt("count", static_cast<int>(mGhostCount));
        e->setNumber("interval", mGhostInterval);
        e->setInt("colour", static_cast<int>(mGhostColour));
    }
    if (auto e = element("ribbon")) {
        e->set("model", mRibbonModel);
        e->set("texture", mRibbonTexture);
        e->setInt("space", static_cast<int>(mRibbonSpace));
        e->setInt("colour", static_cast<int>(mRibbonColour));
    }
    if (auto e = element("shake")) {
        e->setNumber("time", mShakeTime);
        e->setNumber("duration", mShakeDuration);
        e->setNumber("range", mShakeRange);
        e->setNumber("wavelen", mShakeWaveLen);
    }
    if (auto e = element("motionblur")) {
        e->setNumber("time", mMotionBlurTime);
        e->setNumber("duration", mMotionBlurDuration);
    }
    if (auto e = element("patch")) {
        e->setNumber("time", mPatchTime);
        e->setNumber("duration", mPatchDuration);
        e->setInt("colour", static_cast<int>(mPatchColour));
        e->setNumber("density", mPatchDensity);
        e->setNumber("edge", mPatchEdge);
        e->setInt("direction", mPatchDirection ? 1 : 0);
    }
    // Written in list order, which the next load keeps, so an order made with switchParticleSystem
    // survives saving.
    for (QXParticleSystem* system : mParticleSystems) {
        auto e = element("particle");
        if (!e)
            continue;
        e->set("name", system->name);
        e->set("group", system->mGroupName);
        // Named after the system, with the extension that makes it again
        // as its own kind when the effect is read: a system's file is
        // saved beside the effect under its display name.
        const bool entity = dynamic_cast<QXParticleSystemEntity*>(system) != nullptr;
        e->set("file", system->name + (entity ? ".particlex" : ".particle"));
        writeTriple(e.get(), "offset", system->getPositionX(), system->getPositionY(), system->getPositionZ());
        writeTriple(e.get(), "rotate", system->getRotationX(), system->getRotationY(), system->getRotationZ());
        writeTriple(e.get(), "scale", system->getScaleX(), system->getScaleY(), system->getScaleZ());
    }
    for (auto& group : mParticleGroups) {
        // Members that are gone are dropped first, so a group that lost its last system counts as
        // empty below.
        group->prune();
        // The editor's unnamed group is left out: its members are saved with an empty group name
        // and rejoin it on loading.
        if (group->name.empty() || group->systems.empty())
            continue;
        auto e = element("group");
        if (!e)
            continue;
        e->set("name", group->name);
        writeTriple(e.get(), "offset", group->offset.x, group->offset.y, group->offset.z);
        writeTriple(e.get(), "rotate", group->rotate.x, group->rotate.y, group->rotate.z);
        writeTriple(e.get(), "scale", group->scale.x, group->scale.y, group->scale.z);
    }
}

// --- the particle-system list ---

bool QXEffectSystem::ListOrder::operator()(const QXParticleSystem* a, const QXParticleSystem* b) const
{
    // Systems of one name keep their order among themselves as others come
    // and go; the one moved is taken out of its set and filed again.
    return effect->mParticleSystems.indexOf(a) < effect->mParticleSystems.indexOf(b);
}

// mFiledName remembers the key used here, because the name may have changed by the time
// unfileByName looks the system up.
void QXEffectSystem::fileByName(QXParticleSystem* system)
{
    system->mFiledName = system->name;
    auto found = mByName.find(system->mFiledName);
    if (found == mByName.end())
        found = mByName.emplace(system->mFiledName, SameName(ListOrder{this})).first;
    found->second.insert(system);
}

// Call it while the system still has its old place in mParticleSystems: the set finds its entries
// by that place.
void QXEffectSystem::unfileByName(QXParticleSystem* system)
{
    auto found = mByName.find(system->mFiledName);
    if (found == mByName.end())
        return;
    found->second.erase(system);
    // No empty set may stay behind: getParticleSystem reads the first entry of a set without
    // asking whether there is one.
    if (found->second.empty())
        mByName.erase(found);
}

// Moves a listed system from the name it was filed under to its present one. Systems this effect
// does not list are ignored.
void QXEffectSystem::hostSystemRenamed(QXParticleSystem* system)
{
    if (!mParticleSystems.contains(system))
        return;
    unfileByName(system);
    fileByName(system);
}

int QXEffectSystem::getParticleCount()
{
    return static_cast<int>(mParticleSystems.size());
}

QXParticleSystem* QXEffectSystem::getParticle(int index)
{
    // Tested before the cast, which would turn -1 into the largest size_t.
    if (index < 0)
        return nullptr;
    return mParticleSystems.at(static_cast<size_t>(index));
}

int QXEffectSystem::findParticleSystem(const QXParticleSystem* system)
{
    return static_cast<int>(mParticleSystems.indexOf(system));
}

// Of several systems with one name, the one earliest in the list is returned.
QXParticleSystem* QXEffectSystem::getParticleSystem(const std::string& name)
{
    auto found = mByName.find(name);
    if (found == mByName.end())
        return nullptr;
    // A system renamed past setName (the name field written directly) is
    // filed again under the name it has now, and the lookup asks once more.
    for (QXParticleSystem* first = *found->second.begin(); first->name != name;) {
        // Files the system under another name, so this name's set shrinks with each turn. The loop
        // ends at a true match or when the set is gone, and the iterator must be looked up again
        // because the set may have been erased.
        hostSystemRenamed(first);
        found = mByName.find(name);
        if (found == mByName.end())
            return nullptr;
        first = *found->second.begin();
    }
    return *found->second.begin();
}

QXParticleGroup* QXEffectSystem::getParticleGroup(int index) const
{
    if (index < 0 || index >= static_cast<int>(mParticleGroups.size()))
        return nullptr;
    return mParticleGroups[static_cast<size_t>(index)].get();
}

// With two groups of one name the first in file order is found, so systems do not join the later
// one by name.
QXParticleGroup* QXEffectSystem::findGroup(const std::string& name) const
{
    for (auto& group : mParticleGroups) {
        if (group->name == name)
            return group.get();
    }
    return nullptr;
}

bool QXEffectSystem::addParticleSystem(QXParticleSystem* system)
{
    // A system being deleted, or one already listed here, is refused.
    if (!system || system->isDying() || mParticleSystems.contains(system))
        return false;
    // One owner: the effect that lists the system lets go of it first, or
    // it stays where it is.
    if (QXObject* holder = system->holder()) {
        if (holder != this && !holder->releaseHeld(system))
            return false;
        // releaseHeld takes the system off the other effect's lists but leaves the holder set;
        // appendSystem sets the new one.
        system->setHolder(nullptr);
    }
    addChild(system, -1);
    system->bindBoneName.clear();
    appendSystem(system);
    // A group name unknown to this effect leaves the system without a group matrix.
    if (QXParticleGroup* group = findGroup(system->mGroupName))
        joinGroup(system, group);
    return true;
}

// Takes the system out of the list, its name's set and its groups. Its parent and holder are left
// to the caller; false means that it was not listed.
bool QXEffectSystem::unlist(QXParticleSystem* system)
{
    if (!mParticleSystems.contains(system))
        return false;
    // Before the erase, because the name's set is searched by list place.
    unfileByName(system);
    mParticleSystems.erase(system);
    // Groups are the file's few; a system still waiting to be measured is
    // dropped from the group's queue by its next culling.
    bool grouped = false;
    // erase stands on the left so that it runs for every group; the other way round, the first hit
    // would skip the groups after it.
    for (auto& group : mParticleGroups)
        grouped = group->systems.erase(system) || grouped;
    // The group's matrix is this effect's.
    if (grouped)
        system->setExternalMatrix(nullptr, nullptr);
    return true;
}

// How another effect's addParticleSystem takes a system over. The answer is true even when the
// system is not listed here, since nothing then holds it back.
bool QXEffectSystem::releaseHeld(QXObject* held)
{
    if (auto* system = dynamic_cast<QXParticleSystem*>(held))
        unlist(system);
    return true;
}

// Removes and disposes a system of this effect; one the effect does not list is left alone.
void QXEffectSystem::delParticleSystem(QXParticleSystem* system)
{
    if (!unlist(system))
        return;
    system->setHolder(nullptr);
    system->removeFromParent(true);
}

// Moves one system rather than swapping two: those between the places shift by one.
bool QXEffectSystem::switchParticleSystem(int from, int to)
{
    const int count = static_cast<int>(mParticleSystems.size());
    if (from == to || from < 0 || from >= count)
        return false;
    QXParticleSystem* moved = mParticleSystems.at(static_cast<size_t>(from));
    // Out of its name's set while its place changes: the set is ordered by
    // place.
    unfileByName(moved);
    mParticleSystems.erase(moved);
    // With A B C D, moving 0 to 2 erases A and inserts it at 2, giving B C A D. The last place, a
    // larger index or a negative one puts it at the end.
    mParticleSystems.insert(to >= 0 && to < count - 1 ? static_cast<size_t>(to) : mParticleSystems.size(), moved);
    fileByName(moved);
    return true;
}

// --- binding, following and drawing ---

const QXMatrix3D* QXEffectSystem::hostBoneMatrix(const std::string& boneName)
{
    QXEntity* entity = mBindEntity.get();
    if (!entity)
        return nullptr;
    // The system's own bone goes first, then the one from the file's bind element. With neither,
    // or with no bound entity, the answer is null.
    const std::string& bone = boneName.empty() ? mBindBoneName : boneName;
    if (bone.empty())
        return nullptr;
    return entity->getBoneMatrix(bone);
}

// Applies the file's changes to the owner. It runs on loading and again on each replay, so the
// entities it makes are kept and used again.
void QXEffectSystem::updateBinding()
{
    QXObj3D* target = owner.get();
    auto* ownerEntity = dynamic_cast<QXEntity*>(target);
    auto* avatar = dynamic_cast<QXAvatar*>(target);
    // Only a file that names a part makes the effect a child of its owner. The bound entity is an
    // avatar's part, so with any other owner it is null and flow and ribbon are skipped.
    if (target && !mBindPartName.empty()) {
        mBindEntity = avatar ? avatar->getEntity(QXAvatar::getPartID(mBindPartName)) : nullptr;
        target->addChild(this, -1);
        bindBoneName.clear();
    } else {
        mBindEntity.reset();
    }
    QXEntity* bound = mBindEntity.get();
    if (bound && isFileUrl(mFlowTexture)) {
        // A mask url that is empty or only a folder is passed on as no mask.
        bound->setShowFlow(true, mFlowTexture, isFileUrl(mFlowTextureMask) ? mFlowTextureMask : std::string(),
                           mFlowSpeedX, mFlowSpeedY, mFlowColour, mFlowAlphaRange, mFlowAlphaSpeed, mFlowMap);
    }
    if (ownerEntity && mGhostCount != 0) {
        // Held to the entity's own limit, since the file may ask for any number of ghosts.
        const int count = static_cast<int>(std::min<uint32_t>(mGhostCount, QXEntity::kMaxGhostCount));
        ownerEntity->setShowGhost(true, count, mGhostInterval, mGhostColour);
    }
    if (bound && isFileUrl(mRibbonModel)) {
        QXEntity* ribbon = mRibbonEntity.get();
        // Made once: detachOwner only takes it off the bound entity, and dispose gives it to the
        // pool.
        if (!ribbon) {
            ribbon = new QXEntity();
            ribbon->setTouchable(false);
            ribbon->setMesh(mRibbonModel, true);
            mRibbonEntity = ribbon;
        }
        if (isFileUrl(mRibbonTexture))
            ribbon->loadRibbonTexture(mRibbonTexture);
        ribbon->resetRibbons();
        // Capped at 2^30 so that the cast to int cannot turn negative.
        bound->attachRibbonEntity(ribbon, static_cast<int>(std::min<uint32_t>(mRibbonSpace, 1u << 30)), mRibbonColour,
                                  mBindBoneName);
    }
    if (ownerEntity && mPatchDuration > 0.0f)
        applyPatch(ownerEntity);
    // The mount height is a fraction of the owner's box: 0.5 on a box 120 high gives z 60. It
    // applies only to a child of the owner.
    if (target && mMountHeight != 0.0f && parent == target)
        setPositionZ(target->getBoxHeight() * mMountHeight);
    applyTint();
    // Unlike the ribbon, the model is attached to the avatar itself and needs no bound part.
    if (avatar && isFileUrl(mEffectModel)) {
        QXEntity* model = mModelEntity.get();
        if (!model) {
            model = new QXEntity();
            model->setTouchable(false);
            model->setMesh(mEffectModel, false);
            mModelEntity = model;
        }
        if (isFileUrl(mEffectModelTexture))
            model->loadSkinTexture(mEffectModelTexture);
        // The skin scrolls by the effect's flow speeds where the draw uses them.
        model->skinFlowX = mEffectFlowSpeedX;
        model->skinFlowY = mEffectFlowSpeedY;
        avatar->attachEffectModel(model, mEffectModelColour);
    }
}

void QXEffectSystem::applyPatch(QXObj3D* target)
{
    auto* entity = dynamic_cast<QXEntity*>(target);
    if (!entity)
        return;
    // Colour, density and edge are in place before setShowPatch starts the patch.
    setColourBytes(entity->patchColor, mPatchColour);
    entity->patchDensity = mPatchDensity;
    entity->patchEdge = mPatchEdge;
    entity->setShowPatch(mPatchDirection ? QXEntity::SHOW_PATCH_OUT : QXEntity::SHOW_PATCH_IN, mPatchDuration,
                         mPatchTime, 0.05f);
}

// Model gray 1 colours the owner, 2 turns it gray with the colour as its gray colour, and other
// values restore white without gray.
void QXEffectSystem::applyTint()
{
    auto* entity = dynamic_cast<QXEntity*>(owner.get());
    if (!entity)
        return;
    // Outside the editor 0 leaves the owner's colour alone. In the editor it goes on and resets
    // it, so a mode switched back to 0 leaves no tint behind.
    if (mModelGray == 0 && !QXAssets::FOR_EDITOR)
        return;
    // Each branch sets both the tint and the gray switch, so a change of mode does not keep the
    // other one's setting.
    if (mModelGray == 1) {
        entity->setColorRGB(mModelColour);
        entity->setShowGray(false);
    } else if (mModelGray == 2) {
        entity->setColorRGB(0xFFFFFF);
        entity->setShowGray(true);
        entity->setGrayColor(mModelColour);
    } else {
        entity->setColorRGB(0xFFFFFF);
        entity->setShowGray(false);
    }
}

// Ends what updateBinding began, testing the same file settings again: if they change in between,
// a mark can stay on the owner. Run it before they are replaced.
void QXEffectSystem::detachOwner()
{
    QXObj3D* target = owner.get();
    auto* ownerEntity = dynamic_cast<QXEntity*>(target);
    QXEntity* bound = mBindEntity.get();
    if (bound && isFileUrl(mFlowTexture))
        bound->setShowFlow(false, std::string(), std::string(), 0.5f, 0.5f, 0xFFFFFF, 0.0f, 0.0f, false);
    QXEntity* ribbon = mRibbonEntity.get();
    if (bound && ribbon && isFileUrl(mRibbonModel))
        bound->detachRibbonEntity(ribbon);
    if (ownerEntity && mGhostCount != 0)
        ownerEntity->setShowGhost(false, 10, 0.1f, 0);
    // The same condition as in applyTint, so an owner whose colour was not touched keeps it. Alpha
    // is left as it is.
    if (ownerEntity && (mModelGray != 0 || QXAssets::FOR_EDITOR)) {
        ownerEntity->color.r = 1.0f;
        ownerEntity->color.g = 1.0f;
        ownerEntity->color.b = 1.0f;
        ownerEntity->setShowGray(false);
    }
    QXEntity* model = mModelEntity.get();
    if (auto* avatar = dynamic_cast<QXAvatar*>(target); avatar && model && isFileUrl(mEffectModel))
        avatar->detachEffectModel(model);
    // With both references gone a second call finds nothing to undo, so stop may be called
    // repeatedly.
    owner.reset();
    mBindEntity.reset();
}

void QXEffectSystem::followObject(QXObj3D* target)
{
    QXObj3D* from = target;
    // A target that has an owner is followed at the owner's position. This goes one owner up, not
    // to the end of a chain.
    if (QXObj3D* holder = target->getOwner())
        from = holder;
    setPositionX(from->getPositionX());
    setPositionY(from->getPositionY());
    setPositionZ(from->getPositionZ());
}

// followTarget goes first. Without it the owner is followed for a while: with delay 1 and follow
// time 2, until mElapsed passes 3.
void QXEffectSystem::prepareRender()
{
    QXObj3D* target = followTarget.get();
    if (!target && mFollowTime > 0.0f && mElapsed - delay <= mFollowTime)
        target = owner.get();
    if (target)
        followObject(target);
}

void QXEffectSystem::render(QXRenderStateStack* stack)
{
    // An effect marked for the mask is drawn only while the mask is being drawn.
    if (!QXRenderer::sDrawingMask && mDrawingMask)
        return;
    if (mParticleSystems.empty())
        return;
    QXEntity* bound = mBindEntity.get();
    // An effect bound to a hidden part is not drawn either.
    if (bound && !bound->isVisible())
        return;
    // Systems that follow a bone take their transform afresh every frame.
    if (bound) {
        for (QXParticleSystem* system : mParticleSystems) {
            // The effect's bone counts as well, because hostBoneMatrix falls back on it for
            // systems without a bone of their own.
            if (!system->mBindBoneName.empty() || !mBindBoneName.empty())
                system->transformChanged = true;
        }
    }
    QXObj3D::render(stack);
}

// --- flight ---

void QXEffectSystem::moveToTarget(const QXVector3* point, QXObj3D* target, float seconds)
{
    // A flight of no finite time would never end and leave the position not
    // a number; the next flight would start from there.
    if (!std::isfinite(seconds))
        return;
    // Flight time and delay follow the effect's speed: 2 s at a scale of 2 take 1 s. A scale of
    // zero, below zero or NaN cannot divide them and counts as 1.
    float scale = hostTimeScale();
    if (!(scale > 0.0f))
        scale = 1.0f;
    mFlyDuration = seconds / scale;
    const float startDelay = delay / scale;
    mFlyOffset = point ? *point : QXVector3(0.0f, 0.0f, 0.0f);
    // An earlier flight still waiting out its delay is dropped; its timer would start a second
    // flight with the new target.
    mFlyTimer.stop();
    mFlyTarget = target;
    if (startDelay > 0.0f)
        mFlyTimer.start(QXFunction::fromMethod(this, &QXEffectSystem::startFlight), saturatedMs(startDelay), 1);
    else
        startFlight(nullptr);
}

void QXEffectSystem::aimAtTarget()
{
    // Whole degrees; the target and the position are what a script set, so
    // the heading may be NaN or past an int's range.
    setRotationZ(static_cast<float>(ScriptNumber::toInteger<int>(headingTo(mFlyTargetX - x, mFlyTargetY - y))));
}

void QXEffectSystem::startFlight(void* arg)
{
    QXObj3D* target = mFlyTarget.get();
    float tz;
    if (target) {
        // With a target the offset counts in box sizes, x and y from the target's position and z
        // from the bottom of its box. Target z 100, box from 10 to 50 and offset 0.5 give 100 + 10
        // + 0.5 * 40 = 130. An empty box leaves the bare position.
        const QXAxisBox& box = target->getAxisBox();
        const float ex = box.empty ? 0.0f : box.maximum.x - box.minimum.x;
        const float ey = box.empty ? 0.0f : box.maximum.y - box.minimum.y;
        const float ez = box.empty ? 0.0f : box.maximum.z - box.minimum.z;
        const float minZ = box.empty ? 0.0f : box.minimum.z;
        mFlyTargetX = mFlyOffset.x * ex + target->getPositionX();
        mFlyTargetY = mFlyOffset.y * ey + target->getPositionY();
        tz = target->getPositionZ() + minZ + mFlyOffset.z * ez;
    } else {
        mFlyTargetX = mFlyOffset.x;
        mFlyTargetY = mFlyOffset.y;
        tz = mFlyOffset.z;
    }
    if (mFlyingRotate)
        aimAtTarget();
    float distance = 0.0f;
    // Length 0 moves the effect to the target. Any other length leaves it in place and stretches
    // it along y to reach: 300 away with a length of 100 gives a scale of 3.
    if (mFlyingLength == 0.0f) {
        QXTweenProp props;
        if (target) {
            // x and y are tied to the target itself, while z runs to the height worked out once
            // above.
            props.push("x", mFlyTargetX, QXTween::TYPE_TARGET, target);
            props.push("y", mFlyTargetY, QXTween::TYPE_TARGET, target);
            props.push("z", tz, QXTween::TYPE_LINEAR, nullptr);
            QXTween::fromPool()->start(this, &props, mFlyDuration, QXFunction(),
                                       QXFunction::fromMethod(this, &QXEffectSystem::onFlightUpdate));
        } else {
            props.push("x", mFlyTargetX, QXTween::TYPE_LINEAR, nullptr);
            props.push("y", mFlyTargetY, QXTween::TYPE_LINEAR, nullptr);
            props.push("z", tz, QXTween::TYPE_LINEAR, nullptr);
            QXTween::fromPool()->start(this, &props, mFlyDuration);
        }
    } else {
        if (target) {
            // A tween without properties changes nothing itself: it serves to call onStretchUpdate
            // for the time of the flight.
            QXTweenProp none;
            QXTween::fromPool()->start(this, &none, mFlyDuration, QXFunction(),
                                       QXFunction::fromMethod(this, &QXEffectSystem::onStretchUpdate));
        }
        distance = std::hypot(mFlyTargetX - x, mFlyTargetY - y);
        setScaleY(distance / mFlyingLength);
    }
    // Tilts the effect along the climb: a rise of 100 over a distance of 100 gives -45 degrees
    // about x. The distance is still 0 after the moving branch and is worked out here.
    if (tz != z && mFlyingRotate) {
        if (distance == 0.0f)
            distance = std::hypot(mFlyTargetX - x, mFlyTargetY - y);
        // A target straight above or below has no distance to divide by, and the tilt stays as it
        // was.
        if (distance > 0.0f)
            setRotationX(std::atan((tz - z) / distance) * -180.0f / 3.1415927f);
    }
}

// Runs with the updates of the moving tween and turns the effect toward its target. A target
// deleted in flight leaves the last heading.
void QXEffectSystem::onFlightUpdate(void* arg)
{
    QXObj3D* target = mFlyTarget.get();
    if (!target)
        return;
    if (target->getPositionX() != mFlyTargetX || target->getPositionY() != mFlyTargetY) {
        mFlyTargetX = target->getPositionX();
        mFlyTargetY = target->getPositionY();
    }
    aimAtTarget();
}

// Runs with the updates of the empty tween. The effect itself stands still, so the stretch is
// worked out again only when the target's position differs from the one last stored.
void QXEffectSystem::onStretchUpdate(void* arg)
{
    QXObj3D* target = mFlyTarget.get();
    if (!target)
        return;
    if (target->getPositionX() != mFlyTargetX || target->getPositionY() != mFlyTargetY) {
        mFlyTargetX = target->getPositionX();
        mFlyTargetY = target->getPositionY();
        // The length is a divisor, and a file loaded during the flight may have set it to 0.
        if (mFlyingLength != 0.0f)
            setScaleY(std::hypot(mFlyTargetX - x, mFlyTargetY - y) / mFlyingLength);
    }
    aimAtTarget();
}

// --- culling of scene effects ---

void QXEffectSystem::startCulling()
{
    // Interval and count are both 0, where a flight gives its delay and 1: the culling goes on
    // until stop ends the timer.
    mCullTimer.start(QXFunction::fromMethod(this, &QXEffectSystem::cullGroups), 0, 0);
}

namespace {

// A system is measured once its box holds what it will show: a replaying
// one once its recording is complete and its box taken from it, any other
// once its first particles can no longer live.
bool hasSettled(QXParticleSystem& system)
{
    if (system.mUseTemplete) {
        const QXParticleTemplete* recording = system.getTemplete();
        return recording && recording->getState() == QXParticleTemplete::FINISHED && !system.getAxisBox().empty;
    }
    // With delay 1 and lifetimes 0.5 and 2, the system is settled once mElapsed passes 3.5.
    return system.mElapsed - system.delayTime > system.time_to_live_min + system.time_to_live_max;
}

}  // namespace

// Measures the groups bit by bit, then shows or hides each group as a whole by the camera's view.
// A group not fully measured yet keeps its present visibility.
void QXEffectSystem::cullGroups(void* arg)
{
    for (auto& groupPtr : mParticleGroups) {
        QXParticleGroup& group = *groupPtr;
        group.prune();
        // Fills the queue when measuring begins. Once the bounds hold something, a finished group
        // is not queued again and keeps them.
        if (group.pending.empty() && group.bounds.empty)
            group.pending.assign(group.systems.begin(), group.systems.end());
        // At most one system per group is measured in a run, which spreads the work. The break
        // also ends the loop right after the erase that shifted the queue.
        for (size_t i = group.pending.size(); i-- > 0;) {
            QXParticleSystem* system = group.pending[i].get();
            // Not tested for null: prune has just dropped the entries that are gone or no longer
            // belong to the group.
            if (!hasSettled(*system))
                continue;
            QXAxisBox& box = system->getAxisBox();
            // The box is turned into world space only when it is out of date, and an empty one is
            // not turned at all.
            if (system->boundBoxStale && !box.empty) {
                system->boundBox.transformBox(box, system->worldMatrix);
                system->boundBoxStale = false;
            }
            group.bounds.mergeBoundBox(system->boundBox);
            group.pending.erase(group.pending.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        // Only with the queue empty do the bounds cover the members; tested earlier, the box of a
        // few could hide the whole group.
        if (group.pending.empty() && !group.bounds.empty) {
            group.visible = QXRenderContext::sCamera.frustum.intersectABox(group.bounds);
            for (QXParticleSystem* member : group.systems)
                member->visible = group.visible;
        }
    }
}
