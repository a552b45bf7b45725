/*
 * Shows particles as scene objects, models or whole effects, made from entity_file. The object in
 * slot i of mEntities belongs to the particle in pool slot i; it is made when the slot is first
 * needed, hidden when the slot falls out of use, and restarted for the next particle. Live steps
 * place objects through updateParticle, replayed ones through replayStep, and both end in place.
 * Making an object is charged to the root found by findRoot and to the session totals, and
 * returnAllEntities gives the objects and their charges back together.
 */
#include "effects/QXParticleSystemEntity.h"

#include <algorithm>
#include <cstdio>

#include "assets/QXAssets.h"
#include "core/QXScheduler.h"
#include "core/QXUtils.h"
#include "core/ScriptNumber.h"
#include "display/QXRenderStateStack.h"
#include "effects/ParticleEntityTarget.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleEntityTemplete.h"
#include "render/QXTexture.h"

QX_DEFINE_TYPE(QXParticleSystemEntity, QXParticleSystem)

namespace {

bool endsWithMesh(const std::string& file)
{
    return QXUtils::getPostfix(file) == ".mesh";
}

}  // namespace

QXParticleSystemEntity::Limits QXParticleSystemEntity::limits;
// The sum of the objects charged by the entity systems, changed in chargeObjects together with
// each system's own share.
int QXParticleSystemEntity::sSessionObjects = 0;
// The part of sSessionObjects that is provisional: room held for systems that effects still
// loading may turn out to list.
int QXParticleSystemEntity::sSessionWaiting = 0;

QXParticleSystemEntity::~QXParticleSystemEntity()
{
    // Deleted without dispose, it still gives its objects back: as display
    // children they would otherwise outlive it with nobody to delete them.
    returnAllEntities();
}

// Null also comes back for a valid slot that has no object yet or whose object was deleted
// elsewhere.
QXObj3D* QXParticleSystemEntity::getEntity(int index) const
{
    if (index < 0 || index >= getEntitySlots())
        return nullptr;
    return mEntities[static_cast<size_t>(index)].get();
}

// A finite run is recorded step by step; an endless one has no last step, so one emission cycle is
// recorded instead.
QXParticleTemplete* QXParticleSystemEntity::makeTemplete()
{
    if (durationTime > 0.0f)
        return new QXParticleEntityTemplete();
    return new QXParticleEntityLifeTemplete();
}

// The objects go first, while the base system is still intact, and the templete hears that its
// master is gone before the reference to it is dropped. The destructor may return the entities
// again: the lists are empty and the charges 0 by then.
void QXParticleSystemEntity::dispose()
{
    returnAllEntities();
    if (QXParticleTemplete* templete = mTemplete.get())
        templete->masterGone(this);
    mTemplete.reset();
    QXParticleSystem::dispose();
}

void QXParticleSystemEntity::pause()
{
    QXParticleSystem::pause();
    for (const QXWeakRef<QXObj3D>& object : mEntities)
        particle_entity::setPaused(object.get(), true);
}

void QXParticleSystemEntity::resume()
{
    QXParticleSystem::resume();
    for (const QXWeakRef<QXObj3D>& object : mEntities)
        particle_entity::setPaused(object.get(), false);
}

void QXParticleSystemEntity::initTotalParticles()
{
    QXParticleSystem::initTotalParticles();
    hideUnusedEntities();
}

// The stored path is compared before and after the base call, so setting the same file keeps the
// objects. In the editor they are returned even then, so the next particles make them anew from
// the file.
void QXParticleSystemEntity::setEntityFile(const std::string& path)
{
    const std::string old = entity_file;
    QXParticleSystem::setEntityFile(path);
    if (entity_file != old || QXAssets::FOR_EDITOR)
        returnAllEntities();
}

bool QXParticleSystemEntity::fileKindKnown() const
{
    const std::string postfix = QXUtils::getPostfix(entity_file);
    return postfix == ".mesh" || postfix == ".effect";
}

QXParticle* QXParticleSystemEntity::createParticle()
{
    // Checked before a pool record is taken, so a file of another kind
    // neither fills the pool nor fires the hooks.
    if (!mRecording && !fileKindKnown())
        return nullptr;
    QXParticle* particle = QXParticleSystem::createParticle();
    if (!particle || mRecording)
        return particle;
    if (mEntityCount != static_cast<uint32_t>(quota))
        setEntityCount(static_cast<uint32_t>(quota));
    // The new particle is the last live one, hence the slot. The result is ignored on purpose: a
    // particle whose object is refused lives on and just shows nothing.
    createParticleEntity(mLiveCount - 1);
    return particle;
}

// Relies on the base call having lowered mLiveCount. With 5 live particles, one death leaves 4 and
// hides the object of slot 4, whichever slot died, because live particles fill slots 0 to 3.
void QXParticleSystemEntity::destroyParticle(QXParticle* particle, int slot)
{
    QXParticleSystem::destroyParticle(particle, slot);
    if (QXObj3D* object = getEntity(mLiveCount))
        object->setVisible(false);
}

// Answers the object of the slot, restarted, and makes it first when the slot is empty or its
// object has gone. Null means that the slot is out of range, the file is unusable, a limit refused
// it or the making failed.
QXObj3D* QXParticleSystemEntity::createParticleEntity(int index)
{
    if (index < 0 || index >= getEntitySlots())
        return nullptr;
    QXWeakRef<QXObj3D>& slot = mEntities[static_cast<size_t>(index)];
    if (!slot) {
        if (entity_file.empty() || entity_file.back() == '/')
            return nullptr;
        const bool mesh = endsWithMesh(entity_file);
        // On success this has already counted one effect against the root, so each failure further
        // down must refund 1. Models are not counted here, just weighed.
        if (!mesh && !mayMakeEffect())
            return nullptr;
        int depth = 0;
        bool cycle = false;
        QXObj3D* root = findRoot(depth, cycle);
        // An effect whose file is known weighs what the file lists. The
        // first of a file not read yet is made to read it, and weighs all
        // a file may list until it has.
        QXEffectSystem* known = mesh ? nullptr : QXEffectDefinitions::find(entity_file);
        // A model weighs 1 and a known effect of 5 systems 6. An unread file is tested as 1, but
        // once made and loading it is charged up to 1 + 256 = 257, which can hold back further
        // objects until it has loaded.
        const int weight = 1 + (known ? known->getParticleCount() : 0);
        if (!mayWeigh(root, weight)) {
            if (!mesh)
                refundEffects(1);
            return nullptr;
        }
        QXObj3D* made = particle_entity::make(entity_file, mesh);
        if (!made) {
            if (!mesh)
                refundEffects(1);
            return nullptr;
        }
        made->setTouchable(QXAssets::FOR_EDITOR);
        addChild(made, -1);
        made->bindBoneName.clear();
        slot = made;
        if (mWeights.size() < mEntities.size())
            mWeights.resize(mEntities.size());
        // Weighed from the object itself rather than from the estimate above, since the effect may
        // have started loading. The charge lands on the right root because mayWeigh has just set
        // mObjectsRoot.
        const Weight weighs = weightOf(made);
        mWeights[static_cast<size_t>(index)] = weighs;
        chargeObjects(weighs.objects, weighs.waiting);
    }
    // A reused object still carries the state of its last particle, so it is restarted as well as
    // a new one.
    particle_entity::restart(slot.get());
    return slot.get();
}

// Decides whether one more effect may be made and, when it answers true, has already counted it in
// mCharged and under the root. Nesting is tested first, so a refused cycle changes no counts.
bool QXParticleSystemEntity::mayMakeEffect()
{
    int depth = 0;
    bool cycle = false;
    QXObj3D* root = findRoot(depth, cycle);
    if (cycle || depth > kMaxEffectNesting) {
        if (QXEffectDefinitions::firstRefusal(entity_file)) {
            if (cycle)
                std::printf("EFFECT_ERROR: %s plays itself through its particles; no effect made\n",
                            entity_file.c_str());
            else
                std::printf("EFFECT_ERROR: %s nests effects in particles more than %d deep; no effect made\n",
                            entity_file.c_str(), kMaxEffectNesting);
        }
        return false;
    }
    // Effects deleted behind this system's back count no more.
    int live = 0;
    for (const QXWeakRef<QXObj3D>& object : mEntities)
        live += object && !particle_entity::isModel(object.get()) ? 1 : 0;
    // With 5 charged and 3 still alive, 2 are refunded. This comes before the move below, so that
    // the old root gets them back and just the living ones are carried over.
    if (mCharged > live)
        refundEffects(mCharged - live);
    // Charges made under another root (the system was moved) go with it.
    if (mCharged > 0 && mChargedRoot.get() != root) {
        // Kept aside because the refund sets mCharged to 0. The moved effects exist already, so
        // they are added to the new root without testing its limit.
        const int moved = mCharged;
        refundEffects();
        *effectsUnder(root) += moved;
        mCharged = moved;
    }
    mChargedRoot = root;
    // Never null here: findRoot answers this system, another entity system or an effect, and
    // effectsUnder has a counter for each.
    int& under = *effectsUnder(root);
    if (under < kMaxParticleEffects) {
        ++under;
        ++mCharged;
        return true;
    }
    // The root is either an effect or an entity system, which is what makes the static cast below
    // valid.
    auto* rootEffect = dynamic_cast<QXEffectSystem*>(root);
    const std::string& rootFile =
        rootEffect ? rootEffect->getResUrl() : static_cast<QXParticleSystem*>(root)->getResUrl();
    if (QXEffectDefinitions::firstRefusal(rootFile, QXEffectDefinitions::BUDGET))
        std::printf("EFFECT_ERROR: %s asks for more than %d effects made by particles; no more made\n",
                    rootFile.c_str(), kMaxParticleEffects);
    return false;
}

// A null root, such as a weak reference that has died, gives null, so callers holding one must
// test the result.
int* QXParticleSystemEntity::effectsUnder(QXObj3D* root)
{
    if (auto* effect = dynamic_cast<QXEffectSystem*>(root))
        return &effect->mParticleEffects;
    if (auto* system = dynamic_cast<QXParticleSystemEntity*>(root))
        return &system->mParticleEffects;
    return nullptr;
}

// Walks up the parents and keeps the last effect or entity system met; other containers are passed
// over. For effect A, system S, effect B and this system inside it, depth is 2 and the root is A.
// An effect playing entity_file itself sets cycle and ends the walk there. The caller starts depth
// at 0 and cycle at false.
QXObj3D* QXParticleSystemEntity::findRoot(int& depth, bool& cycle)
{
    QXObj3D* root = this;
    for (QXDisplayContainer* at = this; at && !cycle; at = at->getParent()) {
        if (auto* system = dynamic_cast<QXParticleSystemEntity*>(at)) {
            ++depth;
            root = system;
        } else if (auto* effect = dynamic_cast<QXEffectSystem*>(at)) {
            cycle = effect->getResUrl() == entity_file;
            root = effect;
        }
    }
    return root;
}

// Null weighs 0, a model 1 and a loaded effect of 5 systems 6. An effect still loading with no
// systems yet weighs 257, of which 256 are waiting.
QXParticleSystemEntity::Weight QXParticleSystemEntity::weightOf(QXObj3D* object)
{
    Weight weight;
    auto* effect = dynamic_cast<QXEffectSystem*>(object);
    if (!effect) {
        weight.objects = object ? 1 : 0;
        return weight;
    }
    const int held = effect->getParticleCount();
    weight.waiting = effect->isLoading() ? std::max(QXEffectSystem::kMaxEntries - held, 0) : 0;
    weight.objects = 1 + held + weight.waiting;
    return weight;
}

int* QXParticleSystemEntity::objectsUnder(QXObj3D* root)
{
    if (auto* effect = dynamic_cast<QXEffectSystem*>(root))
        return &effect->mParticleObjects;
    if (auto* system = dynamic_cast<QXParticleSystemEntity*>(root))
        return &system->mParticleObjects;
    return nullptr;
}

// Moves the root's, the session's and this system's totals together, so they stay in step;
// negative values give back. When the root has gone, just the other totals change.
void QXParticleSystemEntity::chargeObjects(int delta, int waiting)
{
    if (int* under = objectsUnder(mObjectsRoot.get()))
        *under += delta;
    sSessionObjects += delta;
    sSessionWaiting += waiting;
    mChargedObjects += delta;
    mChargedWaiting += waiting;
}

// Brings the charges up to date with the present root and objects. A change of root shifts this
// system's whole share between the two roots and leaves the session totals alone.
void QXParticleSystemEntity::reweigh(QXObj3D* root)
{
    if (mObjectsRoot.get() != root) {
        // Charges made under another root (the system was moved) go with it.
        const int moved = mChargedObjects;
        if (int* under = objectsUnder(mObjectsRoot.get()))
            *under -= moved;
        mObjectsRoot = root;
        if (int* under = objectsUnder(root))
            *under += moved;
    }
    for (size_t i = 0; i < mWeights.size(); ++i) {
        // An effect's weight follows its file once it has loaded, and an
        // object deleted behind this system's back weighs no more.
        const Weight now = i < mEntities.size() ? weightOf(mEntities[i].get()) : Weight();
        // An effect charged 257 while loading that turns out to list 4 systems now weighs 5, so
        // -252 objects and -256 waiting are charged.
        if (now != mWeights[i]) {
            chargeObjects(now.objects - mWeights[i].objects, now.waiting - mWeights[i].waiting);
            mWeights[i] = now;
        }
    }
}

// Reweighs first, so the limits are compared with what the objects weigh now. With a limit of 100
// and a weight of 6, up to 94 may be held already.
bool QXParticleSystemEntity::mayWeigh(QXObj3D* root, int weight)
{
    reweigh(root);
    const int* under = objectsUnder(root);
    const int held = under ? *under : 0;
    const bool rootRoom = held <= limits.rootObjects - weight;
    if (rootRoom && sSessionObjects <= limits.sessionObjects - weight)
        return true;
    auto* rootEffect = dynamic_cast<QXEffectSystem*>(root);
    const std::string& rootFile =
        rootEffect ? rootEffect->getResUrl() : static_cast<QXParticleSystem*>(root)->getResUrl();
    // While some effect is still loading, the refusal may rest on provisional weight, so nothing
    // is printed and firstRefusal is not asked, which keeps the message for a later refusal.
    if (sSessionWaiting == 0 && QXEffectDefinitions::firstRefusal(rootFile, QXEffectDefinitions::OBJECTS)) {
        if (rootRoom)
            std::printf("EFFECT_ERROR: %s: particles of every effect would make more than %d objects; %s not made\n",
                        rootFile.c_str(), limits.sessionObjects, entity_file.c_str());
        else
            std::printf("EFFECT_ERROR: %s asks for more than %d objects made by particles; no more made\n",
                        rootFile.c_str(), limits.rootObjects);
    }
    return false;
}

// A negative n, or one above mCharged, refunds the whole charge, so the count cannot fall below 0.
// The root is forgotten once nothing is charged to it.
void QXParticleSystemEntity::refundEffects(int n)
{
    const int given = n < 0 || n > mCharged ? mCharged : n;
    if (int* under = effectsUnder(mChargedRoot.get()))
        *under -= given;
    mCharged -= given;
    if (mCharged == 0)
        mChargedRoot = nullptr;
}

// The slots grow but never shrink here: going from 10 to 6 hides the objects of slots 6 to 9 and
// keeps them for reuse. mMatrices grows alongside, as place uses the same index for both.
void QXParticleSystemEntity::setEntityCount(uint32_t n)
{
    mEntityCount = n;
    if (mEntities.size() < n) {
        mEntities.resize(n);
        mMatrices.resize(n);
    }
    for (size_t i = n; i < mEntities.size(); ++i) {
        if (QXObj3D* object = mEntities[i].get())
            object->setVisible(false);
    }
}

void QXParticleSystemEntity::hideUnusedEntities()
{
    // A negative live count is taken as 0; cast to size_t as it is, it would skip the whole loop.
    for (size_t i = static_cast<size_t>(mLiveCount > 0 ? mLiveCount : 0); i < mEntities.size(); ++i) {
        if (QXObj3D* object = mEntities[i].get())
            object->setVisible(false);
    }
}

void QXParticleSystemEntity::returnAllEntities()
{
    std::vector<QXWeakRef<QXObj3D>> objects;
    // The list is emptied before the objects are given back, so code reached from giveBack finds
    // no slots here.
    objects.swap(mEntities);
    for (const QXWeakRef<QXObj3D>& object : objects) {
        if (QXObj3D* o = object.get())
            particle_entity::giveBack(o);
    }
    // The matrices go after the objects, which were handed pointers to them.
    mMatrices.clear();
    mEntityCount = 0;
    refundEffects();
    // Must come before mObjectsRoot is cleared, since the root's share is found through it.
    chargeObjects(-mChargedObjects, -mChargedWaiting);
    mWeights.clear();
    mObjectsRoot = nullptr;
}

// Puts one particle's state, live or recorded, on the object of its slot; a slot without an object
// is skipped.
void QXParticleSystemEntity::place(int index, const Placement& p)
{
    QXObj3D* object = getEntity(index);
    if (!object)
        return;
    object->color = *p.colour;
    object->setAlpha(p.colour->a);
    object->setVisible(true);
    if (p.uvRect)
        particle_entity::setTextureWindow(object, *p.uvRect);
    object->setPosition(p.position->x + p.offset->x, p.position->y + p.offset->y, p.position->z + p.offset->z);
    object->setRotation(p.rotation->x, p.rotation->y, p.rotation->z);
    object->setScale(p.scale->x, p.scale->y, p.scale->z);
    // The object gets a pointer to this slot's own copy, not to the particle's or record's matrix.
    // Growing mMatrices moves the unique pointers but not the matrices, so the pointer stays
    // valid.
    std::unique_ptr<QXMatrix3D>& held = mMatrices[static_cast<size_t>(index)];
    if (p.matrix) {
        if (!held)
            held = std::make_unique<QXMatrix3D>();
        *held = *p.matrix;
        object->setExternalMatrix(held.get(), this);
    } else {
        // A reused object may still follow the matrix of an earlier particle.
        object->setExternalMatrix(nullptr, nullptr);
    }
    object->transformChanged = true;
    if (mIsRibbon && particle_entity::isModel(object))
        particle_entity::updateRibbons(object, worldMatrix);
}

bool QXParticleSystemEntity::updateParticle(QXParticle* particle, int slot)
{
    if (!QXParticleSystem::updateParticle(particle, slot))
        return false;
    // The box grows just during the first lives: with a delay of 0.5 and lives of 1 to 2, until
    // mElapsed reaches 3.5.
    if (mElapsed - delayTime <= time_to_live_min + time_to_live_max) {
        QXVector3 point = particle->position;
        if (particle->birthMatrix)
            particle->birthMatrix->transformVector(particle->position, &point);
        else if (mUseTemplete)
            QXSprite3D::getTransformMatrix().transformVector(particle->position, &point);
        axisBox.mergeVec(point);
    }
    if (mRecording || slot < 0 || slot >= getEntitySlots() || !mEntities[static_cast<size_t>(slot)])
        return true;
    place(slot, {&particle->position, &particle->offset, &particle->rotation, &particle->scale, &particle->colour,
                 particle->uvRect.get(), particle->birthMatrix.get()});
    return true;
}

void QXParticleSystemEntity::updateParticles(bool force)
{
    // Effects charged all their file may list while it loaded weigh what
    // they hold once it has, which frees the root's room for more.
    if (mChargedObjects > 0) {
        int depth = 0;
        bool cycle = false;
        reweigh(findRoot(depth, cycle));
    }
    // With force set the simulation runs even though a templete is in use.
    if (mUseTemplete && !force) {
        replayStep();
        return;
    }
    QXParticleSystem::updateParticles(force);
}

// Shows one recorded frame in place of a simulated step, setting mLiveCount from the frame so that
// hiding and drawing work as for live particles.
void QXParticleSystemEntity::replayStep()
{
    // The file read again may run listeners that delete the system.
    if (takeOverAbandoned(mTemplete))
        return;
    QXParticleTemplete* templete = mTemplete.get();
    // Until the recording is finished the step time is thrown away, so waiting does not build up
    // time to replay.
    if (!templete || templete->getState() != QXParticleTemplete::FINISHED) {
        mStepTime = 0.0f;
        return;
    }
    if (QXScheduler* scheduler = QXScheduler::instance())
        templete->lastUseMs = ScriptNumber::toInteger<int>(scheduler->getRunningTime());
    if (axisBox.empty)
        axisBox.mergeBox(templete->getBox());
    const int frame = templete->replayFrameIndex(*this);
    // A negative index means there is no frame to show: the objects are hidden and the replay
    // ends.
    if (frame < 0) {
        mLiveCount = 0;
        hideUnusedEntities();
        endReplay();
        return;
    }
    const QXParticleFrame& shown = *templete->getFrames()[static_cast<size_t>(frame)];
    mLiveCount = static_cast<int32_t>(shown.records.size());
    if (mLiveCount > 0) {
        if (mEntityCount != static_cast<uint32_t>(quota))
            setEntityCount(static_cast<uint32_t>(quota > 0 ? quota : 0));
        // Bounded by the slots too, so records beyond them are not shown.
        for (size_t i = 0; i < shown.records.size() && i < mEntities.size(); ++i) {
            const QXParticleRecord& record = *shown.records[i];
            QXObj3D* object = mEntities[i].get();
            // A missing or hidden object is made or restarted. A visible one restarts at a record
            // marked born, except in an endless emission with mEmissionForever set, where it plays
            // on.
            if (!object || !object->isVisible() || (record.born && (durationTime > 0.0f || !mEmissionForever)))
                object = createParticleEntity(static_cast<int>(i));
            if (!object)
                continue;
            place(static_cast<int>(i), {&record.position, &record.offset, &record.rotation, &record.scale,
                                        &record.colour, record.uvRect.get(), &record.matrix});
        }
    }
    // Runs for an empty frame too, which hides what the previous frame showed.
    hideUnusedEntities();
    mStepTime = 0.0f;
}

void QXParticleSystemEntity::loadXML(QXXML* root)
{
    loadRecorded(root, mTemplete);
}

void QXParticleSystemEntity::render(QXRenderStateStack* stack)
{
    if (quota > kMaxQuota || mRecording)
        return;
    // Taken before the test for live particles, so it stays current while none are alive; place
    // hands it to the ribbons.
    worldMatrix = stack->current().matrix;
    boundBoxStale = true;
    if (mLiveCount == 0)
        return;
    if (QXAssets::FOR_EDITOR) {
        for (const QXWeakRef<QXObj3D>& object : mEntities) {
            if (QXObj3D* o = object.get())
                o->setShowBounds(showBounds);
        }
    }
    worldMatrix = stack->current().matrix;
    // Calls the container's render directly, passing over that of QXParticleSystem, because the
    // particles are child objects here.
    QXDisplayContainer::render(stack);
}
