/*
 * Runs a particle system on the scheduler's clock, either stepping its own pool or standing ready
 * to replay a recording shared by systems of the same file. Settings come from an XML file or from
 * a recording's saved settings, and saveXML writes the XML form back. Each tick goes through
 * advance, which gathers time until a step is due, and updateParticles then emits, ages, affects
 * and moves the particles. Live particles fill the front of the pool, from slot 0 up to
 * mLiveCount, and creation and destruction both keep it so. The system owns its emitter and
 * affectors, and an object moved here from another system is first let go there. Events may run
 * listeners that delete the system, so code that goes on after one checks a weak reference first.
 */
#include "particles/QXParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/QXAssets.h"
#include "core/QXEvent.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXScheduler.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXBoxEmitter.h"
#include "particles/QXCamberEmitter.h"
#include "particles/QXColour.h"
#include "particles/QXColourAffector.h"
#include "particles/QXColourFader.h"
#include "particles/QXColourFaderAffector.h"
#include "particles/QXCylinderEmitter.h"
#include "particles/QXDeflectorPlane.h"
#include "particles/QXDeflectorPlaneAffector.h"
#include "particles/QXDragForce.h"
#include "particles/QXDragForceAffector.h"
#include "particles/QXEllipsoidEmitter.h"
#include "particles/QXFrameAnim.h"
#include "particles/QXFrameAnimAffector.h"
#include "particles/QXHollowEllipsoidEmitter.h"
#include "particles/QXLinearForce.h"
#include "particles/QXLinearForceAffector.h"
#include "particles/QXParticleAffector.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleHost.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "particles/QXPointEmitter.h"
#include "particles/QXRingEmitter.h"
#include "particles/QXRotator.h"
#include "particles/QXRotatorAffector.h"
#include "particles/QXRotatorFaderAffector.h"
#include "particles/QXScaler.h"
#include "particles/QXScalerAffector.h"
#include "particles/QXScalerFaderAffector.h"
#include "particles/QXSuctionForce.h"
#include "particles/QXSuctionForceAffector.h"
#include "particles/QXTransform.h"
#include "particles/QXTransformAffector.h"
#include "particles/QXUVAnim.h"
#include "particles/QXUVAnimAffector.h"
#include "particles/QXVortex.h"
#include "particles/QXVortexAffector.h"
#include "render/QXTexture.h"

QX_DEFINE_TYPE(QXParticleSystem, QXObj3D)

namespace {

// Ties the name a file uses for an emitter to its runtime type and its factory, so one row serves
// both loading and saving.
struct EmitterKind {
    const char* name;
    const QXObject::Type* type;
    QXParticleEmitter* (*create)();
};

template <class T>
QXParticleEmitter* makeEmitter()
{
    return T::createObj();
}

// createEmitter searches this by name and getEmitterType by type. A kind without a row can be
// neither read from a file nor named when saved, and a changed name stops existing files from
// finding their emitter.
const EmitterKind kEmitterKinds[] = {
    {"point", &QXPointEmitter::sType, &makeEmitter<QXPointEmitter>},
    {"box", &QXBoxEmitter::sType, &makeEmitter<QXBoxEmitter>},
    {"cylinder", &QXCylinderEmitter::sType, &makeEmitter<QXCylinderEmitter>},
    {"ellipsoid", &QXEllipsoidEmitter::sType, &makeEmitter<QXEllipsoidEmitter>},
    {"hollow_ellipsoid", &QXHollowEllipsoidEmitter::sType, &makeEmitter<QXHollowEllipsoidEmitter>},
    {"ring", &QXRingEmitter::sType, &makeEmitter<QXRingEmitter>},
    {"camber", &QXCamberEmitter::sType, &makeEmitter<QXCamberEmitter>},
};

struct AffectorKind {
    const char* name;
    const QXObject::Type* type;
    QXParticleAffector* (*create)();
    // Makes the bare controller record that goes with the affector, for createController; the
    // affector itself comes from create.
    QXController* (*createRecord)();
};

template <class T>
QXParticleAffector* makeAffector()
{
    return T::createObj();
}

// The record comes from a plain new and is kept nowhere here, so whoever asked for it has to give
// it an owner.
template <class Record>
QXController* makeRecord()
{
    return new Record();
}

// The plain and fader forms of scaler share one record class, and so do those of rotator. The
// record alone therefore does not tell which of the two names made it; the affector's type does.
const AffectorKind kAffectorKinds[] = {
    {"linear_force", &QXLinearForceAffector::sType, &makeAffector<QXLinearForceAffector>, &makeRecord<QXLinearForce>},
    {"drag_force", &QXDragForceAffector::sType, &makeAffector<QXDragForceAffector>, &makeRecord<QXDragForce>},
    {"suction_force", &QXSuctionForceAffector::sType, &makeAffector<QXSuctionForceAffector>,
     &makeRecord<QXSuctionForce>},
    {"colour_fader", &QXColourFaderAffector::sType, &makeAffector<QXColourFaderAffector>, &makeRecord<QXColourFader>},
    {"colour", &QXColourAffector::sType, &makeAffector<QXColourAffector>, &makeRecord<QXColour>},
    {"scaler_fader", &QXScalerFaderAffector::sType, &makeAffector<QXScalerFaderAffector>, &makeRecord<QXScaler>},
    {"scaler", &QXScalerAffector::sType, &makeAffector<QXScalerAffector>, &makeRecord<QXScaler>},
    {"rotator_fader", &QXRotatorFaderAffector::sType, &makeAffector<QXRotatorFaderAffector>, &makeRecord<QXRotator>},
    {"rotator", &QXRotatorAffector::sType, &makeAffector<QXRotatorAffector>, &makeRecord<QXRotator>},
    {"deflector_plane", &QXDeflectorPlaneAffector::sType, &makeAffector<QXDeflectorPlaneAffector>,
     &makeRecord<QXDeflectorPlane>},
    {"vortex", &QXVortexAffector::sType, &makeAffector<QXVortexAffector>, &makeRecord<QXVortex>},
    {"uv_anim", &QXUVAnimAffector::sType, &makeAffector<QXUVAnimAffector>, &makeRecord<QXUVAnim>},
    {"frame_anim", &QXFrameAnimAffector::sType, &makeAffector<QXFrameAnimAffector>, &makeRecord<QXFrameAnim>},
    {"transform", &QXTransformAffector::sType, &makeAffector<QXTransformAffector>, &makeRecord<QXTransform>},
};

// Keeps the trailing slash so that a file name can be appended directly: "fx/fire/a.xml" gives
// "fx/fire/", and "a.xml" gives an empty string.
std::string folderOf(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
}

}  // namespace

QXParticleSystem::~QXParticleSystem()
{
    // What the system owns goes with it, without calling back into lists
    // that are being taken apart.
    QXRankedList<QXParticleAffector> affectors;
    affectors.swap(mAffectors);
    for (QXParticleAffector* affector : affectors) {
        affector->mHolder.reset();
        QXLifetime::free(affector);
    }
    mParticles.clear();
    setTransformAffector(nullptr);
    setEmitter(nullptr);
    leaveHolder();
}

void QXParticleSystem::detachForDelete()
{
    QXObj3D::detachForDelete();
    leaveHolder();
}

// Called both from detachForDelete and from the destructor; once the holder is cleared, a further
// call has nothing to do.
void QXParticleSystem::leaveHolder()
{
    // The effect drops it from its list and groups (and lets go of it).
    if (QXObject* listing = holder()) {
        listing->releaseHeld(this);
        setHolder(nullptr);
    }
}

// The new name is stored before the host is told, so the host reads the current one. Setting the
// same name again does not reach the host.
void QXParticleSystem::setName(const std::string& value)
{
    if (value == name)
        return;
    name = value;
    if (auto* host = dynamic_cast<QXParticleHost*>(holder()))
        host->hostSystemRenamed(this);
}

// Answers null for a slot outside the pool and also for one whose record has not been made yet. A
// slot at or past mLiveCount may still hold the parked record of a dead particle, so a non-null
// answer does not mean a live one.
QXParticle* QXParticleSystem::getParticle(int slot) const
{
    if (slot < 0 || slot >= getPoolSize())
        return nullptr;
    return mParticles[static_cast<size_t>(slot)].get();
}

// Keeps the pointer, not a copy, and remembers the present parent as owner of the vector. Call it
// after the system has been added to its parent: without a parent the getter answers null.
void QXParticleSystem::setRepeatOffsets(const std::vector<QXVector3>* offsets)
{
    mRepeatOffsets = offsets;
    mRepeatOwner = offsets ? parent : nullptr;
}

const std::vector<QXVector3>* QXParticleSystem::getRepeatOffsets() const
{
    // Taken out of the effect that owns the vector, the system no longer
    // reads it.
    if (!mRepeatOffsets || !mRepeatOwner || mRepeatOwner.get() != parent)
        return nullptr;
    return mRepeatOffsets;
}

void QXParticleSystem::joinScheduler()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->addAnimatable(this);
}

void QXParticleSystem::leaveScheduler()
{
    if (QXScheduler* scheduler = QXScheduler::instance())
        scheduler->removeAnimatable(this);
}

void QXParticleSystem::dispose()
{
    mTexture.reset();
    leaveScheduler();
    // A listener of the dispose event may delete the system, so the base class is reached only if
    // it is still there.
    QXWeakRef<QXParticleSystem> alive(this);
    QXEvent event(this, QXObjEvent::OBJ_DISPOSE);
    dispatch(&event);
    if (!alive)
        return;
    QXDisplayContainer::dispose();
}

// Without a bone this is the plain object matrix. With one, the answer refers to a single static
// matrix shared by all systems, which the next call for a bone-bound system overwrites; copy it if
// it must last longer.
const QXMatrix3D& QXParticleSystem::getTransformMatrix()
{
    auto* host = dynamic_cast<QXParticleHost*>(parent);
    const QXMatrix3D* bone = host ? host->hostBoneMatrix(mBindBoneName) : nullptr;
    if (!bone)
        return QXObj3D::getTransformMatrix();
    static QXMatrix3D sFollowed;
    QXMatrix3D::multiply(QXObj3D::getTransformMatrix(), *bone, sFollowed);
    return sFollowed;
}

void QXParticleSystem::advance(float ms)
{
    // These returns come before the clock is touched, so time spent paused, hidden or without a
    // visible parent does not count towards the delay or the duration.
    if (quota > kMaxQuota || mPaused || !visible || !parent || !parent->isVisible())
        return;
    auto* host = dynamic_cast<QXParticleHost*>(parent);
    if (host && host->hostDelay() > 0.0f && host->hostDelay() > host->hostElapsed())
        return;
    // With neither an emitter nor a recording there is nothing to show, so the system leaves the
    // scheduler for good until a later load or initTotalParticles joins it again. The editor keeps
    // it visible.
    if (!emitter && !mUseTemplete) {
        leaveScheduler();
        if (!QXAssets::FOR_EDITOR)
            visible = false;
        return;
    }
    // Milliseconds become seconds scaled by the host: 16 ms at a time scale of 2 gives 0.032.
    float dt = static_cast<float>(static_cast<double>(ms) / 1000.0) * (host ? host->hostTimeScale() : 1.0f);
    // A time scale a script set to NaN or an infinity stops the clock for
    // that step instead of leaving it NaN for good.
    if (!std::isfinite(dt))
        dt = 0.0f;
    mElapsed += dt;
    // Short frames add up here until kStepTime is reached, and the step then covers the whole sum,
    // not a fixed length. updateParticles sets it back to zero, so no remainder is carried over.
    mStepTime += dt;
    if (mStepTime < kStepTime)
        return;
    // mElapsed includes the delay, which is why the end of emission is tested against delayTime +
    // durationTime. The gathered step time is dropped so that the first real step does not also
    // cover the wait.
    if (delayTime > 0.0f && delayTime > mElapsed) {
        mStepTime = 0.0f;
        return;
    }
    updateParticles(false);
}

// One step in a fixed order: transform, emission, ageing and moving, then the test for the end.
// mStepTime must still hold the length of the step until the last line, because updateParticle
// reads it.
void QXParticleSystem::updateParticles(bool force)
{
    // The particle callbacks and the listeners of the end may run scripts
    // that delete the system: the step stops where it went.
    QXWeakRef<QXParticleSystem> alive(this);
    // The null particle marks a call for the system as a whole, made once per step and not once
    // per particle.
    if (mTransformAffector)
        mTransformAffector->affectParticle(this, nullptr);
    // Cleared before emission, so the flag is taken only from particles that were alive before
    // this step and not from those about to be emitted.
    for (int i = 0; i < mLiveCount; ++i)
        mParticles[static_cast<size_t>(i)]->born = false;
    // A duration of zero emits without end. With a delay of 1 and a duration of 3, emission goes
    // on while mElapsed is at most 4.
    if (emitter && (durationTime == 0.0f || mElapsed <= delayTime + durationTime)) {
        emitter->emit(this);
        if (!alive)
            return;
    }
    mStepIndex = 0;
    // The index is a member because destroyParticle may move it. After an ordinary death the last
    // live particle has been put in this slot, so the index must stay to visit it. A particle
    // reborn in place has already been stepped past there. The live count is read again each round
    // because it shrinks as particles die.
    while (mStepIndex < mLiveCount) {
        const bool lives = updateParticle(mParticles[static_cast<size_t>(mStepIndex)].get(), mStepIndex);
        if (!alive)
            return;
        if (lives)
            ++mStepIndex;
    }
    // A finite system ends only after its time is up and its last particle has died. While
    // recording it neither announces the end nor leaves the scheduler here.
    if (durationTime > 0.0f && mElapsed > delayTime + durationTime && mLiveCount == 0 && !mRecording) {
        QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
        dispatch(&event);
        if (!alive)
            return;
        leaveScheduler();
        if (!QXAssets::FOR_EDITOR)
            visible = false;
    }
    mStepTime = 0.0f;
}

// Answers false when the particle's life ran out, even if destroyParticle gave it a new one in the
// same slot. A life of exactly zero survives: 0.5 less a step of 0.5 still moves, and the next
// step ends it. Particles emitted in this step are aged by it too.
bool QXParticleSystem::updateParticle(QXParticle* particle, int slot)
{
    particle->life -= mStepTime;
    if (particle->life < 0.0f) {
        destroyParticle(particle, slot);
        return false;
    }
    // Affectors run before the move, so a velocity they change already counts in this step, and
    // they run in list order.
    for (QXParticleAffector* affector : mAffectors)
        affector->affectParticle(this, particle);
    particle->position.x += particle->velocity.x * mStepTime;
    particle->position.y += particle->velocity.y * mStepTime;
    particle->position.z += particle->velocity.z * mStepTime;
    return true;
}

// Live particles fill slots 0 to mLiveCount - 1, so the next one goes into slot mLiveCount.
// Answers null when the quota is reached, which emitters must expect; a quota of zero or less
// gives no particle at all.
QXParticle* QXParticleSystem::createParticle()
{
    if (mLiveCount >= quota)
        return nullptr;
    // A quota raised while the pool has slots grows the pool before a slot
    // past its end is used.
    if (getPoolSize() < quota)
        mParticles.resize(static_cast<size_t>(quota));
    std::unique_ptr<QXParticle>& slot = mParticles[static_cast<size_t>(mLiveCount)];
    // Records are made on first use and reused later, so a reused one has to be reset to lose the
    // state of its last life.
    if (!slot)
        slot = std::make_unique<QXParticle>();
    QXParticle* particle = slot.get();
    particle->reset();
    // Counted before the callback runs, so the callback sees the particle as one of the live ones.
    ++mLiveCount;
    if (mOnParticleCreated.hasHandle())
        mOnParticleCreated.execute(particle, "QXParticle");
    return particle;
}

// Ends a life in one of two ways. With emission_forever the record is started again in its slot
// and the live count stays. Otherwise the last live record fills the gap and the dead one is
// parked beyond the live range. Records are not freed here, so the pointer handed to the callback
// is still valid.
void QXParticleSystem::destroyParticle(QXParticle* particle, int slot)
{
    if (emitter && emitter->emission_forever) {
        emitter->initParticle(this, particle, true);
        // The caller does not advance after a death, so the index is moved here; otherwise the
        // reborn particle would be aged again in the same step.
        ++mStepIndex;
    } else if (slot >= 0 && slot < mLiveCount) {
        const size_t n = static_cast<size_t>(mLiveCount);
        // With 5 live and slot 1 dying, the record of slot 4 moves to slot 1, the dead one is
        // parked in slot 4 and the count becomes 4. Slot order is therefore not age order.
        std::unique_ptr<QXParticle> dead = std::move(mParticles[static_cast<size_t>(slot)]);
        if (static_cast<size_t>(slot) != n - 1)
            mParticles[static_cast<size_t>(slot)] = std::move(mParticles[n - 1]);
        size_t park = n - 1;
        // Continuing with a pool of 8 whose slots 5 to 7 are empty, an endless system parks the
        // dead record in slot 7. Slot 4 stays empty, so the next createParticle makes a new record
        // there instead of reusing the dead one.
        if (durationTime == 0.0f) {
            // New particles take fresh records until every slot has one.
            for (size_t i = mParticles.size(); i-- > n;) {
                if (!mParticles[i]) {
                    park = i;
                    break;
                }
            }
        }
        mParticles[park] = std::move(dead);
        --mLiveCount;
    }
    // Runs after the rebirth or the parking, so for a reborn particle the callback sees the values
    // of its new life, and otherwise a live count already lowered.
    if (mOnParticleDestroyed.hasHandle())
        mOnParticleDestroyed.execute(particle, "QXParticle");
}

// Starts the system over with an empty pool, which drops every record; pointers taken from
// getParticle before this are dead. createParticle sizes the pool again from the quota.
void QXParticleSystem::initTotalParticles()
{
    mParticles.clear();
    mElapsed = 0.0f;
    mLiveCount = 0;
    mStepTime = 0.0f;
    axisBox.empty = true;
    resume();
    if (emitter) {
        // Enough particles per second to keep the quota filled at the mean life: a quota of 100
        // with lives from 1 to 3 gives 50.
        mDefaultRate = static_cast<float>(quota) / ((time_to_live_max + time_to_live_min) * 0.5f);
        emitter->mAccumulator = 0.0f;
    }
    if (emitter || mUseTemplete) {
        joinScheduler();
        if (!QXAssets::FOR_EDITOR)
            visible = true;
    }
}

// Depends on mResUrl, which must be set first. For a file "fx/a.xml", "t.png" becomes "fx/t.png"
// while "/img/t.png" stays as it is. An empty path or one ending in a slash names no file and
// gives an empty string.
std::string QXParticleSystem::resolvePath(const std::string& path) const
{
    if (path.empty() || path.back() == '/')
        return std::string();
    if (path.front() == '/')
        return path;
    return folderOf(mResUrl) + path;
}

// A path under the file's own folder is written relative to it, as the
// reader resolves it (resolvePath): a system loaded by a relative url then
// saves a texture path that reads back to the same texture, where writing
// the resolved path would add the folder a second time on the next load.
std::string QXParticleSystem::relativePath(const std::string& path) const
{
    if (path.empty() || path.back() == '/')
        return std::string();
    const std::string folder = folderOf(mResUrl);
    if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    return path;
}

void QXParticleSystem::setEntityFile(const std::string& path)
{
    entity_file = resolvePath(path);
}

// Drops the present texture and any load still under way, then takes the new one from the assets
// if they have it or else asks for it. Until it arrives mTexture is empty.
void QXParticleSystem::setTexName(const std::string& path)
{
    texture_name = resolvePath(path);
    mTexture.reset();
    QXAssets* assets = QXAssets::instance;
    // The cancel has to name the same url and method as the request, which is why the adjusted url
    // is kept in mPendingTexture rather than texture_name.
    if (!mPendingTexture.empty() && assets)
        assets->removeLoad(mPendingTexture, QXFunction::fromMethod(this, &QXParticleSystem::onTextureArrived));
    mPendingTexture.clear();
    if (texture_name.empty() || !assets)
        return;
    const std::string url = assets->adjustUrl(texture_name);
    if (auto* known = dynamic_cast<QXTexture*>(assets->getTexture(url))) {
        mTexture.reset(known);
        return;
    }
    // Stored before the request, so onTextureArrived finds it even when the callback comes before
    // loadTexture returns.
    mPendingTexture = url;
    assets->loadTexture(url, std::string(), QXFunction::fromMethod(this, &QXParticleSystem::onTextureArrived));
}

void QXParticleSystem::describeParticleParent(QXParticleParentSwitches& out) const
{
    out.multiply = mBlendMultiply;
    out.additive = mBlendAdditive;
    out.warp = mOpenWarp;
    out.wrap = repeat_tile;
    out.overrideTexture = mTexture.get();
}

// Changes only what is drawn with; texture_name stays, so saveXML still writes the earlier path.
void QXParticleSystem::setTexture(QXTexture* texture)
{
    mTexture.reset(texture);
}

// Works from mPendingTexture and not from the argument. If the assets hold no such texture, the
// request is forgotten and mTexture stays as it was.
void QXParticleSystem::onTextureArrived(void* arg)
{
    QXAssets* assets = QXAssets::instance;
    if (mPendingTexture.empty() || !assets)
        return;
    if (auto* loaded = dynamic_cast<QXTexture*>(assets->getTexture(mPendingTexture)))
        mTexture.reset(loaded);
    mPendingTexture.clear();
}

// The url is kept before anything is loaded, since loadXML resolves texture and entity paths
// against its folder. A file the assets already have is read at once, within this call.
void QXParticleSystem::setParticleFile(const std::string& url)
{
    mResUrl = url;
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    if (!mPendingFile.empty())
        assets->removeLoad(mPendingFile, QXFunction::fromMethod(this, &QXParticleSystem::onFileArrived));
    mPendingFile.clear();
    if (QXXML* known = assets->getXML(url)) {
        loadXML(known);
        return;
    }
    mPendingFile = url;
    assets->loadFile(url, QXFunction::fromMethod(this, &QXParticleSystem::onFileArrived));
}

void QXParticleSystem::onFileArrived(void* arg)
{
    QXAssets* assets = QXAssets::instance;
    const std::string url = mPendingFile;
    // Cleared before the file is read: listeners of OBJ_INITED may ask for another file, and
    // clearing afterwards would lose that new request.
    mPendingFile.clear();
    if (QXXML* document = assets && !url.empty() ? assets->getXML(url) : nullptr)
        loadXML(document);
}

// Fills the system from the file and announces OBJ_INITED last, so listeners find it complete.
// They may delete the system, so nothing here may touch a member after the dispatch.
void QXParticleSystem::loadXML(QXXML* root)
{
    quota = root->readInt("quota");
    initTotalParticles();
    setTexName(root->read("texture"));
    real_world_space = particlexml::readFlag(root, "real_world_space");
    local_space = particlexml::readFlag(root, "local_space");
    billboard_type = particlexml::readFlag(root, "billboard_type");
    setEntityFile(root->read("entity_file"));
    rotate_direction = particlexml::readFlag(root, "rotate_direction");
    repeat_tile = particlexml::readFlag(root, "repeat_tile");
    retain_appear = particlexml::readFlag(root, "retain_appear");
    retain_top = particlexml::readFlag(root, "retain_top");
    mBlendAdditive = particlexml::readFlag(root, "blend_additive");
    mBlendMultiply = particlexml::readFlag(root, "blend_multiply");
    mOpenWarp = particlexml::readFlag(root, "open_warp");
    mIsPart2D = particlexml::readFlag(root, "isPart2D");
    mIsRibbon = particlexml::readFlag(root, "isRibbon");
    float centre[2];
    particlexml::parseNumbers(root->read("center_point"), centre, 2);
    center_point = QXPoint(centre[0], centre[1]);
    time_to_live_min = root->readNumber("time_to_live_min");
    time_to_live_max = root->readNumber("time_to_live_max");
    delayTime = root->readNumber("delayTime");
    durationTime = root->readNumber("durationTime");
    mBindBoneName = root->read("bind_bone");
    if (!mBindBoneName.empty())
        transformChanged = true;
    // Computed again because initTotalParticles ran before the lives were read from this file.
    mDefaultRate = static_cast<float>(quota) / ((time_to_live_min + time_to_live_max) * 0.5f);

    // A system read a second time takes the file's emitter, transform and
    // affectors in place of what it held, rather than stacking them.
    std::unique_ptr<QXXML> emitterNode(root->element("emitter"));
    QXParticleEmitter* made =
        emitterNode && emitterNode->hasElement() ? createEmitter(emitterNode->get("type")) : nullptr;
    if (made)
        made->readXML(emitterNode.get());
    // Without a known kind the system keeps no emitter and leaves the
    // scheduler at its first advance.
    setEmitter(made);
    // Kept apart from the emitter so that getSettings can pass it on to replaying systems, for
    // which copySettings makes no emitter.
    mEmissionForever = made && made->emission_forever;
    std::unique_ptr<QXXML> transformNode(root->element("transform"));
    if (transformNode && transformNode->hasElement()) {
        setTransformAffector(QXTransformAffector::createObj());
        mTransformAffector->readXML(transformNode.get());
    }
    while (!mAffectors.empty())
        removeAffector(mAffectors.back());
    std::unique_ptr<QXXML> affectorNode(root->element("affector"));
    for (; affectorNode && affectorNode->hasElement(); affectorNode->nextElement()) {
        // An affector of an unknown type is skipped and the rest of the file is still read.
        QXParticleAffector* affector = createAffector(affectorNode->get("type"));
        if (!affector)
            continue;
        affector->readXML(affectorNode.get());
        addAffector(affector);
    }
    // initTotalParticles joins only when an emitter or a recording is already there, which on a
    // first load is not yet so.
    joinScheduler();
    inited = true;
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

// The paths go out already resolved. Lives, centre point, transform and affectors are not part of
// the settings, so a system filled from them has none of these from the file.
QXParticleSettings QXParticleSystem::getSettings() const
{
    QXParticleSettings s;
    s.resUrl = mResUrl;
    s.quota = quota;
    s.texture_name = texture_name;
    s.real_world_space = real_world_space;
    s.local_space = local_space;
    s.billboard_type = billboard_type;
    s.entity_file = entity_file;
    s.rotate_direction = rotate_direction;
    s.repeat_tile = repeat_tile;
    s.retain_appear = retain_appear;
    s.retain_top = retain_top;
    s.blendAdditive = mBlendAdditive;
    s.blendMultiply = mBlendMultiply;
    s.openWarp = mOpenWarp;
    s.isPart2D = mIsPart2D;
    s.isRibbon = mIsRibbon;
    s.delayTime = delayTime;
    s.durationTime = durationTime;
    s.bindBoneName = mBindBoneName;
    s.emissionForever = mEmissionForever;
    return s;
}

// The counterpart of loadXML for a system that replays. The emitter and affectors are left alone,
// and OBJ_INITED again comes last because a listener may delete the system.
void QXParticleSystem::copySettings(const QXParticleSettings& master)
{
    quota = master.quota;
    initTotalParticles();
    // The master's paths are resolved already: taken as they are, not again
    // against the file's folder.
    mResUrl.clear();
    // With mResUrl empty, "fx/t.png" stays as it is; with the url of "fx/a.xml" in place it would
    // become "fx/fx/t.png". The url may come back only after setEntityFile has run as well.
    setTexName(master.texture_name);
    real_world_space = master.real_world_space;
    local_space = master.local_space;
    billboard_type = master.billboard_type;
    setEntityFile(master.entity_file);
    mResUrl = master.resUrl;
    rotate_direction = master.rotate_direction;
    repeat_tile = master.repeat_tile;
    retain_appear = master.retain_appear;
    retain_top = master.retain_top;
    mBlendAdditive = master.blendAdditive;
    mBlendMultiply = master.blendMultiply;
    mOpenWarp = master.openWarp;
    mIsPart2D = master.isPart2D;
    mIsRibbon = master.isRibbon;
    delayTime = master.delayTime;
    durationTime = master.durationTime;
    mBindBoneName = master.bindBoneName;
    if (!mBindBoneName.empty())
        transformChanged = true;
    mEmissionForever = master.emissionForever;
    joinScheduler();
    inited = true;
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

// Chooses between replaying, recording and live simulation. A known recording gives its settings
// and nothing is parsed. Otherwise the file is read and, outside the editor, this system becomes
// the master of a new recording. The caller's reference is left empty when the system runs live.
void QXParticleSystem::loadRecorded(QXXML* root, QXParticleTempleteRef& templete)
{
    // A recording this system is still the master of lets go of it, as when
    // the system goes: stepping it on would record the new file into the old
    // one (the unfinished recording leaves the cache).
    if (QXParticleTemplete* held = templete.get())
        held->masterGone(this);
    templete.reset();
    // The listeners of OBJ_INITED may delete the system.
    QXWeakRef<QXParticleSystem> alive(this);
    if (QXParticleTemplete* known = QXParticleTempleteCache::instance().find(mResUrl)) {
        templete.reset(known);
        copySettings(known->getSettings());
        if (!alive)
            return;
        // The master replays its own recording, and so does every system
        // of the file, in editor mode too.
        mUseTemplete = true;
        useLocalMatrix = false;
        return;
    }
    // The qualified name runs this class's own reader whatever a subclass overrides.
    QXParticleSystem::loadXML(root);
    if (!alive)
        return;
    mUseTemplete = !QXAssets::FOR_EDITOR;
    if (mUseTemplete) {
        // A finite recording must end, an endless one repeat with a fixed
        // period.
        if (durationTime == 0.0f && time_to_live_min != time_to_live_max) {
            // The shorter life is taken for both ends and the rate follows it: a quota of 60 with
            // lives of 2 and 3 becomes a life of 2 and a rate of 30, where the mean life had given
            // 24.
            const float life = std::min(time_to_live_min, time_to_live_max);
            time_to_live_min = time_to_live_max = life;
            mDefaultRate = static_cast<float>(quota) / life;
        }
        // A particle that is reborn in place never lowers the live count, so a finite recording
        // would not reach the moment when no particle is left.
        if (durationTime > 0.0f && emitter && emitter->emission_forever) {
            emitter->emission_forever = false;
            mEmissionForever = false;
        }
        if (QXParticleTemplete* made = QXParticleTemplete::obtain(mResUrl, this)) {
            templete.reset(made);
        } else {
            // A file that cannot be recorded (no url, zero lives, a quota
            // too large) is simulated live rather than shown empty.
            mUseTemplete = false;
        }
    }
    // True only for a live system with at least one of the two space flags set; replay, or neither
    // flag, turns it off.
    useLocalMatrix = !(mUseTemplete || (!real_world_space && !local_space));
}

// Answers true when the recording was abandoned and has been dropped, in which case the file is
// asked for again unless a load is already pending.
bool QXParticleSystem::takeOverAbandoned(QXParticleTempleteRef& templete)
{
    QXParticleTemplete* held = templete.get();
    if (!held || !held->isAbandoned())
        return false;
    // Must come before setParticleFile, which may read the file at once and put a new recording
    // into this same reference.
    templete.reset();
    mStepTime = 0.0f;
    const std::string url = mResUrl;
    if (!url.empty() && mPendingFile.empty())
        setParticleFile(url);
    return true;
}

// Ends a replay the way updateParticles ends a live run. A finite system announces the end, leaves
// the scheduler and hides outside the editor; an endless one only clears its live count and step
// time.
void QXParticleSystem::endReplay()
{
    mLiveCount = 0;
    if (durationTime > 0.0f) {
        QXWeakRef<QXParticleSystem> alive(this);
        QXEvent event(this, QXObjEvent::OBJ_PLAYOUT);
        dispatch(&event);
        if (!alive)
            return;
        leaveScheduler();
        if (!QXAssets::FOR_EDITOR)
            visible = false;
    }
    mStepTime = 0.0f;
}

// Writes the same keys that loadXML reads, with flags as 1 or 0, so a setting added to one has to
// be added to the other. Paths under the file's folder are shortened and resolved again on
// reading.
void QXParticleSystem::saveXML(QXXML* node)
{
    node->writeInt("quota", quota);
    node->write("texture", relativePath(texture_name));
    node->writeInt("real_world_space", real_world_space ? 1 : 0);
    node->writeInt("local_space", local_space ? 1 : 0);
    node->writeInt("billboard_type", billboard_type ? 1 : 0);
    node->write("entity_file", relativePath(entity_file));
    node->writeInt("rotate_direction", rotate_direction ? 1 : 0);
    node->writeInt("repeat_tile", repeat_tile ? 1 : 0);
    node->writeInt("retain_appear", retain_appear ? 1 : 0);
    node->writeInt("retain_top", retain_top ? 1 : 0);
    node->writeInt("blend_additive", mBlendAdditive ? 1 : 0);
    node->writeInt("blend_multiply", mBlendMultiply ? 1 : 0);
    node->writeInt("open_warp", mOpenWarp ? 1 : 0);
    node->writeInt("isPart2D", mIsPart2D ? 1 : 0);
    node->writeInt("isRibbon", mIsRibbon ? 1 : 0);
    const float centre[2] = {center_point.x, center_point.y};
    node->write("center_point", particlexml::joinFixed(centre, 2));
    node->writeNumber("time_to_live_min", time_to_live_min);
    node->writeNumber("time_to_live_max", time_to_live_max);
    node->writeNumber("delayTime", delayTime);
    node->writeNumber("durationTime", durationTime);
    node->write("bind_bone", mBindBoneName);
    if (std::unique_ptr<QXXML> element{node->insert("emitter")}) {
        // Without an emitter the element carries an empty type and no keys.
        element->set("type", getEmitterType(emitter));
        if (emitter)
            emitter->writeXML(element.get());
    }
    // A transform affector without controllers is left out of the file.
    if (mTransformAffector && mTransformAffector->getControllerCount() > 0) {
        if (std::unique_ptr<QXXML> element{node->insert("transform")})
            mTransformAffector->writeXML(element.get());
    }
    for (QXParticleAffector* affector : mAffectors) {
        std::unique_ptr<QXXML> element(node->insert("affector"));
        if (!element)
            continue;
        element->set("type", getAffectorType(affector));
        affector->writeXML(element.get());
    }
}

// The transform affector is made on the first record that needs it. It is held locally until it
// accepts the record, so a refused one leaves the system without an affector.
bool QXParticleSystem::addTransformController(QXController* controller, int index)
{
    if (!controller)
        return false;
    if (!mTransformAffector) {
        std::unique_ptr<QXTransformAffector> made(QXTransformAffector::createObj());
        // A record of another kind makes no transform affector.
        if (!made->acceptsController(*controller))
            return false;
        setTransformAffector(made.release());
    }
    return mTransformAffector->addController(controller, index);
}

bool QXParticleSystem::removeTransformController(QXController* controller)
{
    return mTransformAffector && mTransformAffector->removeController(controller);
}

// Takes ownership of the new affector and frees the old one; null only frees. The early return
// matters, since setting the held one again would otherwise free the object being kept.
void QXParticleSystem::setTransformAffector(QXTransformAffector* value)
{
    if (value == mTransformAffector)
        return;
    if (value) {
        // Taken from its former system first, so that two systems never both hold it and free it.
        if (QXParticleSystem* previous = value->mHolder.untilFreed())
            previous->letGoAffector(value);
    }
    QXTransformAffector* old = mTransformAffector;
    mTransformAffector = value;
    if (old) {
        old->mHolder.reset();
        QXLifetime::free(old);
    }
    if (value)
        value->mHolder = this;
}

// An index of -1 appends, and 0 up to the present count inserts before that place. False means the
// affector was not taken and the caller still has it. One already in the list is left where it
// stands, whatever the index.
bool QXParticleSystem::addAffector(QXParticleAffector* affector, int index)
{
    if (!affector)
        return false;
    // Only an affector this system holds can be in its list: the search is
    // not paid for every new one, which made a file of many affectors load
    // in time growing with the square of their number.
    if (affector->mHolder.untilFreed() == this && getAffectorIndex(affector) >= 0)
        return true;
    if (index < -1 || index > getAffectorCount())
        return false;
    // Done only after the index has been checked, so a refused affector stays with its former
    // system.
    if (QXParticleSystem* previous = affector->mHolder.untilFreed())
        previous->letGoAffector(affector);
    affector->mHolder = this;
    if (index == -1)
        mAffectors.push_back(affector);
    else
        mAffectors.insert(static_cast<std::size_t>(index), affector);
    return true;
}

// Frees the affector, so the pointer is dead after a true answer. One that is not in the list is
// neither changed nor freed.
bool QXParticleSystem::removeAffector(QXParticleAffector* affector)
{
    if (!mAffectors.erase(affector))
        return false;
    affector->mHolder.reset();
    QXLifetime::free(affector);
    return true;
}

// Gives up an affector without freeing it, for a system that is taking it over. It may be the
// transform affector or one of the list, so both places are cleared.
void QXParticleSystem::letGoAffector(QXParticleAffector* affector)
{
    if (affector == mTransformAffector)
        mTransformAffector = nullptr;
    mAffectors.erase(affector);
    affector->mHolder.reset();
}

int QXParticleSystem::getAffectorIndex(const QXParticleAffector* affector) const
{
    return static_cast<int>(mAffectors.indexOf(affector));
}

QXParticleAffector* QXParticleSystem::getAffector(int index) const
{
    if (index < 0 || index >= getAffectorCount())
        return nullptr;
    return mAffectors.at(static_cast<std::size_t>(index));
}

// Takes ownership like setTransformAffector: the new emitter leaves its former system and the old
// one is freed. Null leaves the system without an emitter. The answer is true in every case.
bool QXParticleSystem::setEmitter(QXParticleEmitter* value)
{
    if (value == emitter)
        return true;
    if (value) {
        if (QXParticleSystem* previous = value->mHolder.untilFreed())
            previous->letGoEmitter(value);
    }
    QXParticleEmitter* old = emitter;
    emitter = value;
    if (old) {
        old->mHolder.reset();
        QXLifetime::free(old);
    }
    if (value)
        value->mHolder = this;
    return true;
}

// Unlike setEmitter(nullptr) this does not free the emitter, because the system that called it is
// about to own it.
void QXParticleSystem::letGoEmitter(QXParticleEmitter* value)
{
    if (value == emitter)
        emitter = nullptr;
    value->mHolder.reset();
}

// Changes the kind of emitter while keeping the common settings. An unknown name leaves the
// present emitter in place.
void QXParticleSystem::resetEmitter(const std::string& kindName)
{
    QXParticleEmitter* made = createEmitter(kindName);
    if (!made)
        return;
    if (emitter) {
        emitter->copyCommon(*made);
        // Only a kind that has a position receives one; if the old emitter had none, it gets a
        // default vector.
        if (QXVector3* position = made->getPosition()) {
            const QXVector3* old = emitter->getPosition();
            *position = old ? *old : QXVector3();
        }
    }
    // Frees the old emitter, so everything worth keeping has to be copied before this.
    setEmitter(made);
    mEmissionForever = made->emission_forever;
}

// The name must match exactly, case included; an unknown one gives null. The caller has to give
// the result an owner.
QXParticleEmitter* QXParticleSystem::createEmitter(const std::string& name)
{
    for (const EmitterKind& kind : kEmitterKinds) {
        if (name == kind.name)
            return kind.create();
    }
    return nullptr;
}

// Compares the exact type and not the ancestry, so an emitter whose type has no row of its own
// gets an empty name.
std::string QXParticleSystem::getEmitterType(const QXParticleEmitter* value)
{
    if (!value)
        return std::string();
    for (const EmitterKind& kind : kEmitterKinds) {
        if (value->getType() == kind.type)
            return kind.name;
    }
    return std::string();
}

QXParticleAffector* QXParticleSystem::createAffector(const std::string& name)
{
    for (const AffectorKind& kind : kAffectorKinds) {
        if (name == kind.name)
            return kind.create();
    }
    return nullptr;
}

std::string QXParticleSystem::getAffectorType(const QXParticleAffector* affector)
{
    if (!affector)
        return std::string();
    for (const AffectorKind& kind : kAffectorKinds) {
        if (affector->getType() == kind.type)
            return kind.name;
    }
    return std::string();
}

// Looks up the affector's name, not a name of the record: "scaler_fader" and "scaler" both give a
// QXScaler. An unknown name gives null.
QXController* QXParticleSystem::createController(const std::string& name)
{
    for (const AffectorKind& kind : kAffectorKinds) {
        if (name == kind.name)
            return kind.createRecord();
    }
    return nullptr;
}
