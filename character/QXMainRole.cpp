/*
 * Drives one character made of up to three avatar sets, which the role holds by weak references
 * and is responsible for deleting. Setting a wing or horse url makes the set and raises a need
 * flag; prepareRender attaches it once the carrying set has its animation set and body part. The
 * body moves between the role and the horse, so it has to be seated back on the role before a
 * horse is dropped. Switches are passed to the sets that exist, and makeSet gives several of them
 * to a new set.
 */
#include "character/QXMainRole.h"

#include "character/QXAvatarSet.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "core/QXUtils.h"
#include "model/QXAnimationSet.h"

QX_DEFINE_TYPE(QXMainRole, QXRole)

const std::string QXMainRole::kRiderBone = "Bip01 Spine";
const std::string QXMainRole::kWingBone = "Bip01 Spine1";
std::string QXMainRole::sAttackIdleMount = "46021";

QXMainRole::QXMainRole()
{
    QXAvatarSet* made = QXAvatarSet::createObj();
    // The body then stays empty, so the other methods test it before use.
    if (!made)
        return;
    made->owner = this;
    addChild(made, 0);
    body = made;
}

QXMainRole::~QXMainRole()
{
    // The sets are children somewhere in the tree, which does not own them.
    for (QXWeakRef<QXAvatarSet>* set : {&wing, &horse, &body}) {
        QXAvatarSet* held = set->get();
        // The reference is cleared before the set is freed, so nothing that runs during the
        // deletion can reach the set through the role.
        set->reset();
        QXLifetime::free(held);
    }
}

// Calls f for the sets that exist. Each reference is read just before its call, so a set destroyed
// by an earlier call is skipped. f must not destroy the role, because the loop goes on reading its
// members.
template <class F>
void QXMainRole::eachSet(F f)
{
    for (QXWeakRef<QXAvatarSet>* set : {&body, &wing, &horse}) {
        if (QXAvatarSet* held = set->get())
            f(held);
    }
}

// Returns a set with no parent yet, or null when none can be made; the caller decides where it is
// attached. The switches are applied before the mesh is set.
QXAvatarSet* QXMainRole::makeSet(const std::string& url)
{
    QXAvatarSet* set = QXAvatarSet::createObj();
    if (!set)
        return nullptr;
    set->owner = this;
    set->setShowGlow(showGlow);
    set->setShowShadow(showShadow);
    set->setOpenBlend(openBlend);
    set->setLoadPriority(loadPriority);
    set->setLighting(lighting);
    set->setSpecular(specular);
    set->setEntity(PART_BODY, url, true);
    // The animation-set url is the trimmed mesh url plus ".txt", so both files must share a stem.
    set->setAnimSet(QXUtils::trimPostfix(url) + ".txt");
    return set;
}

void QXMainRole::dropSet(QXWeakRef<QXAvatarSet>& set)
{
    QXAvatarSet* held = set.get();
    // The argument is the role's own member, emptied first so that code run by the removal no
    // longer finds the set there.
    set.reset();
    if (!held)
        return;
    if (QXDisplayContainer* container = held->getParent())
        container->removeChild(held, true);
    else
        held->dispose();
    // Movables are not auto-disposed: the dispose pool deletes it.
    QXDisposePool::instance()->add(held);
}

// Makes the body a direct child of the role again, with no bone and no offset. Without this step a
// dropped horse would take along the rider hanging on its part.
void QXMainRole::seatBody()
{
    QXAvatarSet* seated = body.get();
    if (!seated)
        return;
    addChild(seated, 0);
    seated->bindBoneName.clear();
    seated->setPosition(0.0f, 0.0f, 0.0f);
}

void QXMainRole::setWingUrl(const std::string& url)
{
    if (QXAvatarSet* current = wing.get()) {
        QXEntity* part = current->getEntity(PART_BODY);
        // The same mesh again keeps the current set; an empty url falls through and just drops the
        // wings.
        if (part && part->meshStem == QXUtils::trimPostfix(url))
            return;
    }
    dropSet(wing);
    needWingMount = false;
    if (url.empty())
        return;
    wing = makeSet(url);
    // The new wings are in no container until prepareRender binds them; if creation failed there
    // is nothing to wait for.
    needWingMount = wing.get() != nullptr;
}

void QXMainRole::setHorseUrl(const std::string& url)
{
    if (QXAvatarSet* current = horse.get()) {
        QXEntity* part = current->getEntity(PART_BODY);
        if (part && part->meshStem == QXUtils::trimPostfix(url))
            return;
        // The rider comes off first, then takes over what the horse was playing, since its own
        // riding pose makes no sense on the ground. Only then can the horse go.
        seatBody();
        if (QXAvatarSet* seated = body.get())
            seated->setAnimName(current->getAnimName(), "");
        needHorseMount = false;
        dropSet(horse);
    }
    if (url.empty())
        return;
    QXAvatarSet* made = makeSet(url);
    if (!made)
        return;
    // The horse joins the role at once, while the body stays seated on the role until
    // prepareRender can mount it.
    addChild(made, -1);
    horse = made;
    needHorseMount = true;
}

void QXMainRole::prepareRender()
{
    QXAvatarSet* seated = body.get();
    QXAvatarSet* mount = horse.get();
    // A carrier part replaced (a costume change) handed the rider or the
    // wings back to its set: they go on the new part as soon as it can
    // carry them.
    if (seated && mount && seated->getParent() != mount->getEntity(PART_BODY))
        needHorseMount = true;
    if (seated && wing.get() && wing->getParent() != seated->getEntity(PART_BODY))
        needWingMount = true;
    // The animation set of the carrier supplies the bone, rotation and offset of the seat, so
    // mounting has to wait for it.
    if (needHorseMount && seated && mount && mount->getAnimSet()) {
        // Without a body part the flag stays up and the next call tries again.
        if (QXEntity* part = mount->getEntity(PART_BODY)) {
            QXAnimationSet* set = mount->getAnimSet();
            part->addChild(seated, -1);
            seated->setBindBone(set->bindBone.empty() ? kRiderBone : set->bindBone);
            seated->setRotation(0.0f, 0.0f, set->bindRotate);
            seated->setPosition(set->bindPosition.x, set->bindPosition.y, set->bindPosition.z);
            seated->setAnimName(ANIM_RIDE, "");
            needHorseMount = false;
        }
    }
    // Both references are read again in case the calls above destroyed a set.
    QXAvatarSet* wings = wing.get();
    seated = body.get();
    if (needWingMount && wings && seated && seated->getAnimSet()) {
        if (QXEntity* part = seated->getEntity(PART_BODY)) {
            QXAnimationSet* set = seated->getAnimSet();
            wings->setBindParent(part, set->bindBone.empty() ? kWingBone : set->bindBone, 0);
            wings->setRotation(0.0f, 0.0f, set->bindRotate);
            wings->setPosition(set->bindPosition.x, set->bindPosition.y, set->bindPosition.z);
            // While riding, getAnimName answers with the horse's animation, so the wings match the
            // horse and not the riding pose set above. Any name containing "run" counts as
            // running.
            const bool running = getAnimName().find("run") != std::string::npos;
            wings->setAnimName(running ? ANIM_RUN : ANIM_IDLE, "");
            needWingMount = false;
        }
    }
}

void QXMainRole::setAnimName(const std::string& animName, const std::string& next, bool playOnce, bool restart,
                             bool holdEnd, bool fromHit)
{
    // This override does not call QXRole's version, so it must itself cancel a delayed stop, which
    // would otherwise replace the new animation later.
    stopTimer().stop();
    stopAnimName.clear();
    // Changing an animation may end in the role's own destruction, so this is tested before
    // members are used again.
    QXWeakRef<QXMainRole> alive(this);
    if (QXAvatarSet* wings = wing.get()) {
        const bool running = animName == ANIM_RUN || animName == ANIM_ATTACK_RUN;
        // The wings know two states: the two run names give run, everything else gives idle.
        wings->setAnimName(running ? ANIM_RUN : ANIM_IDLE, "");
        if (!alive)
            return;
    }
    QXAvatarSet* seated = body.get();
    if (QXAvatarSet* mount = horse.get()) {
        std::string mapped = animName;
        if (animName == ANIM_ATTACK_IDLE)
            mapped = ANIM_IDLE;
        else if (animName == ANIM_ATTACK_RUN)
            mapped = ANIM_RUN;
        if (mapped == ANIM_IDLE || mapped == ANIM_RUN) {
            // Mounted, the horse does the idling and running and receives the full arguments,
            // while the rider only takes a pose.
            mount->setAnimName(mapped, next, playOnce, restart, holdEnd, fromHit);
            if (!alive)
                return;
            QXAnimationSet* set = mount->getAnimSet();
            // With "46021" set, a horse whose animation-set url contains that text puts the rider
            // in ANIM_ATTACK_IDLE, any other in ANIM_RIDE. An empty setting turns the match off.
            const bool attackStance =
                set && !sAttackIdleMount.empty() && set->resUrl.find(sAttackIdleMount) != std::string::npos;
            if (seated)
                seated->setAnimName(attackStance ? ANIM_ATTACK_IDLE : ANIM_RIDE, "");
        } else if (animName != ANIM_HURT && animName != ANIM_DEAD && seated) {
            // Other actions play on the rider alone and the horse keeps its animation. Hurt and
            // dead reach neither while riding, though the placeholder below still gets them.
            seated->setAnimName(animName, next, playOnce, restart, holdEnd, fromHit);
        }
    } else if (seated) {
        seated->setAnimName(animName, next, playOnce, restart, holdEnd, fromHit);
    }
    if (!alive)
        return;
    if (QXEntity* shown = placeholder.get())
        shown->setAnimName(animName, next, playOnce, restart, holdEnd, false);
}

std::string QXMainRole::getAnimName() const
{
    QXAvatarSet* seated = body.get();
    if (!seated)
        return QXRole::getAnimName();
    const std::string own = seated->getAnimName();
    if (QXAvatarSet* mount = horse.get()) {
        // These two are only poses on a horse, so the horse's name is the real answer. After
        // ANIM_RUN on a mount the rider holds ANIM_RIDE and this returns the horse's run.
        if (own == ANIM_ATTACK_IDLE || own == ANIM_RIDE)
            return mount->getAnimName();
    }
    return own;
}

void QXMainRole::reset()
{
    if (QXAvatarSet* seated = body.get())
        seated->reset();
    // Must come before the horse is dropped, or the body would leave with it.
    seatBody();
    dropSet(wing);
    dropSet(horse);
    needWingMount = false;
    needHorseMount = false;
}

void QXMainRole::setPlaySpeed(float speed)
{
    playSpeed = speed;
    eachSet([speed](QXAvatarSet* set) { set->setPlaySpeed(speed); });
}

void QXMainRole::setPlaySound(bool on)
{
    playSound = on;
    eachSet([on](QXAvatarSet* set) { set->setPlaySound(on); });
}

void QXMainRole::setOpenBlend(bool on)
{
    openBlend = on;
    eachSet([on](QXAvatarSet* set) { set->setOpenBlend(on); });
}

void QXMainRole::setLoadPriority(int priority)
{
    loadPriority = priority;
    eachSet([priority](QXAvatarSet* set) { set->setLoadPriority(priority); });
}

void QXMainRole::setShowGray(bool on)
{
    showGray = on;
    eachSet([on](QXAvatarSet* set) { set->setShowGray(on); });
}

void QXMainRole::setLampLight(QXColor* light)
{
    // The role's own value is set through QXEntity directly; the sets get theirs from eachSet.
    QXEntity::setLampLight(light);
    eachSet([light](QXAvatarSet* set) { set->setLampLight(light); });
}

void QXMainRole::setLighting(bool on)
{
    lighting = on;
    eachSet([on](QXAvatarSet* set) { set->setLighting(on); });
}

void QXMainRole::setSpecular(bool on)
{
    specular = on;
    eachSet([on](QXAvatarSet* set) { set->setSpecular(on); });
}

void QXMainRole::setShowShadow(bool on)
{
    showShadow = on;
    eachSet([on](QXAvatarSet* set) { set->setShowShadow(on); });
    // The placeholder is not one of the three sets, so eachSet does not reach it.
    if (QXEntity* shown = placeholder.get())
        shown->setShowShadow(on);
}

void QXMainRole::setShowGlow(bool on)
{
    showGlow = on;
    eachSet([on](QXAvatarSet* set) { set->setShowGlow(on); });
    if (QXEntity* shown = placeholder.get())
        shown->setShowGlow(on);
}

void QXMainRole::setShowEdge(bool on)
{
    showEdge = on;
    eachSet([on](QXAvatarSet* set) { set->setShowEdge(on); });
    if (QXEntity* shown = placeholder.get())
        shown->setShowEdge(on);
}

void QXMainRole::setBeAttack(bool on, int durationMs)
{
    // Nothing is stored on the role, so a set made while the effect runs does not take part in it.
    eachSet([on, durationMs](QXAvatarSet* set) { set->setBeAttack(on, durationMs); });
}

void QXMainRole::setDurationColor(float r, float g, float b, int durationMs)
{
    eachSet([=](QXAvatarSet* set) { set->setDurationColor(r, g, b, durationMs); });
}

void QXMainRole::setDurationGray(int durationMs)
{
    eachSet([durationMs](QXAvatarSet* set) { set->setDurationGray(durationMs); });
}

int QXMainRole::syncShowPatch(QXEntity*)
{
    // The argument is ignored: each set is given the role as the source.
    eachSet([this](QXAvatarSet* set) { set->syncShowPatch(this); });
    return 0;
}

int QXMainRole::syncShowGhost(QXEntity* source)
{
    // The source only matters as null or not: null is passed on as null, anything else is replaced
    // by the role.
    eachSet([this, source](QXAvatarSet* set) { set->syncShowGhost(source ? this : nullptr); });
    return 0;
}

QXAxisBox& QXMainRole::getAxisBox()
{
    // A copy, as the avatar's: the placeholder, the horse and the seated body
    // can all go while the role stays.
    QXObj3D* shown = placeholder.get();
    if (!shown)
        shown = horse.get();
    if (!shown)
        shown = body.get();
    if (!shown)
        return axisBox;
    // The next call overwrites this box, so a caller that needs the old value must copy it.
    mShownBox = shown->getAxisBox();
    return mShownBox;
}

// Only the horse and the body count; wings still loading do not hold the role back, and a missing
// set counts as loaded.
bool QXMainRole::isLoaded()
{
    QXAvatarSet* mount = horse.get();
    if (mount && !mount->isLoaded())
        return false;
    QXAvatarSet* seated = body.get();
    return seated ? seated->isLoaded() : true;
}

float QXMainRole::getLoadProgress()
{
    QXAvatarSet* seated = body.get();
    const float own = seated ? seated->getLoadProgress() : 1.0f;
    if (QXAvatarSet* mount = horse.get())
        return (own + mount->getLoadProgress()) / 2.0f;
    return own;
}
