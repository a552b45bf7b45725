/*
 * Turns a system's step time into new particles and draws each one's starting velocity, colour,
 * rotation, size and life from ranges. The path starts in emit: it adds the fraction kept in
 * mAccumulator to the step's share, bounds the sum by the system's free slots, asks the system for
 * one particle per whole unit and hands it to initParticle, which takes its direction from
 * randomDirection. The settings travel as XML through writeXML and readXML, and from emitter to
 * emitter through copyCommon. System and emitter refer to each other, so deletion and destruction
 * both pass through leaveSystem.
 */
#include "particles/QXParticleEmitter.h"

#include <cmath>

#include "assets/QXAssets.h"
#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXParticleEmitter, QXObject)

QXParticleEmitter::~QXParticleEmitter()
{
    leaveSystem();
}

void QXParticleEmitter::detachForDelete()
{
    QXObject::detachForDelete();
    leaveSystem();
}

// Reached from detachForDelete and again from the destructor; once the system has cleared mHolder,
// the second call finds no holder and does nothing.
void QXParticleEmitter::leaveSystem()
{
    if (QXParticleSystem* holder = mHolder.untilFreed())
        holder->letGoEmitter(this);
}

// The names here must match those in readXML, and a new setting needs a line in both and in
// copyCommon. The fraction in mAccumulator is running state and is not written.
void QXParticleEmitter::writeXML(QXXML* node)
{
    node->writeNumber("angle_min", angle_min);
    node->writeNumber("angle_max", angle_max);
    particlexml::writeColourFixed(node, "colour_range_start", colour_range_start);
    particlexml::writeColourFixed(node, "colour_range_end", colour_range_end);
    particlexml::writeVectorFixed(node, "direction", direction);
    node->writeInt("emission_force", emission_force ? 1 : 0);
    node->writeInt("emission_forever", emission_forever ? 1 : 0);
    node->writeNumber("emission_rate", emission_rate);
    node->writeNumber("velocity_min", velocity_min);
    node->writeNumber("velocity_max", velocity_max);
    node->writeNumber("rotate_min", rotate_min);
    node->writeNumber("rotate_max", rotate_max);
    node->writeInt("particle_width_min", particle_width_min);
    node->writeInt("particle_width_max", particle_width_max);
    node->writeInt("particle_height_min", particle_height_min);
    node->writeInt("particle_height_max", particle_height_max);
    node->writeInt("equal_width_height", equal_width_height ? 1 : 0);
}

void QXParticleEmitter::readXML(QXXML* node)
{
    angle_min = node->readNumber("angle_min");
    angle_max = node->readNumber("angle_max");
    colour_range_start = particlexml::readColour(node, "colour_range_start");
    colour_range_end = particlexml::readColour(node, "colour_range_end");
    direction = particlexml::readVector(node, "direction");
    emission_force = particlexml::readFlag(node, "emission_force");
    emission_forever = particlexml::readFlag(node, "emission_forever");
    emission_rate = node->readNumber("emission_rate");
    velocity_min = node->readNumber("velocity_min");
    velocity_max = node->readNumber("velocity_max");
    rotate_min = node->readNumber("rotate_min");
    rotate_max = node->readNumber("rotate_max");
    particle_width_min = node->readInt("particle_width_min");
    particle_width_max = node->readInt("particle_width_max");
    particle_height_min = node->readInt("particle_height_min");
    particle_height_max = node->readInt("particle_height_max");
    equal_width_height = particlexml::readFlag(node, "equal_width_height");
}

QXVector3 QXParticleEmitter::randomDirection(float angleMin, float angleMax, QXVector3& v)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return v;
    v.normalize();
    // The angles are full widths, so half of each goes to either side, in radians: an angle_max of
    // 10 gives hi = 5 degrees, about 0.087.
    const float lo = angleMin * 0.5f * 3.1415927f / 180.0f;
    const float hi = angleMax * 0.5f * 3.1415927f / 180.0f;
    float c[3] = {v.x, v.y, v.z};
    for (float& component : c) {
        float offset;
        // With a lower angle the sign is drawn first and the size after it, so the offset stays at
        // least lo away from zero; a single draw over -hi to hi would fill that gap.
        if (lo != 0.0f) {
            const bool negative = QXRandom::randomFloat() < 0.5f;
            offset = negative ? randomRange(-hi, -lo) : randomRange(lo, hi);
        } else {
            offset = randomRange(-hi, hi);
        }
        // acos of a component a hair outside [-1, 1] after normalising is NaN.
        const float clamped = std::fmax(-1.0f, std::fmin(1.0f, component));
        // A unit vector's component is the cosine of its angle to that axis, so the angle is taken
        // out, shifted and turned back. From (0, 0, 1) with offsets of 5 degrees, z becomes cos 5
        // = 0.996 and x, which starts at 90 degrees, becomes cos 95 = -0.087. The axes are shifted
        // independently, so the result has to be normalised again.
        component = std::cos(std::acos(clamped) + offset);
    }
    QXVector3 result(c[0], c[1], c[2]);
    if (result.length() != 0.0f)
        result.normalize();
    return result;
}

// n is a copy, so the normalising in randomDirection does not reach the caller's vector.
void QXParticleEmitter::giveVelocity(QXParticle* particle, QXVector3 n)
{
    const float speed = randomRange(velocity_min, velocity_max);
    QXVector3 d = randomDirection(angle_min, angle_max, n);
    particle->velocity = QXVector3(d.x * speed, d.y * speed, d.z * speed);
}

void QXParticleEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    if (withVelocity) {
        const float speed = randomRange(velocity_min, velocity_max);
        // The member itself is passed, so randomDirection leaves direction normalised after the
        // first particle. A zero direction comes back as zero and gives a particle without
        // velocity, whatever the speed.
        QXVector3 d = randomDirection(angle_min, angle_max, direction);
        particle->velocity = QXVector3(d.x * speed, d.y * speed, d.z * speed);
    }
    particle->colour.r = randomRange(colour_range_start.r, colour_range_end.r);
    particle->colour.g = randomRange(colour_range_start.g, colour_range_end.g);
    particle->colour.b = randomRange(colour_range_start.b, colour_range_end.b);
    particle->colour.a = randomRange(colour_range_start.a, colour_range_end.a);
    particle->rotation.x = randomRange(rotate_min, rotate_max);
    particle->width = randomRange(static_cast<float>(particle_width_min), static_cast<float>(particle_width_max));
    // With equal sides the height range is ignored and no random number is drawn for it.
    particle->height = equal_width_height ? particle->width
                                          : randomRange(static_cast<float>(particle_height_min),
                                                        static_cast<float>(particle_height_max));
    if (system->retain_appear)
        particle->life = particle->totalLife = system->durationTime;
    else
        particle->life = particle->totalLife = randomRange(system->time_to_live_min, system->time_to_live_max);
}

void QXParticleEmitter::emit(QXParticleSystem* system)
{
    float count = emission_force ? static_cast<float>(system->quota)
                                 : system->mStepTime * (emission_rate == 0.0f ? system->mDefaultRate : emission_rate) +
                                       mAccumulator;
    // A zero life range makes the default rate infinite (and 0 x infinity
    // NaN): more than the free slots can never be created, so the count is
    // bounded by them, keeping the fraction owed to later steps.
    const float freeSlots =
        static_cast<float>(system->quota > system->getLiveCount() ? system->quota - system->getLiveCount() : 0);
    // Written as a negation so that NaN, which fails any comparison, is bounded too. A count of
    // 10.4 with 3 free slots becomes 3.4, and an infinite one becomes 3.
    if (!(count <= freeSlots)) {
        const float fraction = std::isfinite(count) ? count - std::floor(count) : 0.0f;
        count = freeSlots + fraction;
    }
    // The fraction stays here between steps: a step worth 0.5 on top of 0.7 gives 1.2, so one
    // particle is made and 0.2 is kept.
    mAccumulator = count;
    if (mAccumulator < 1.0f)
        return;

    // The matrix is taken once, before any particle exists, so those made in this step share the
    // same birth place. Particles of a local_space system get none, nor do real_world_space ones
    // outside the editor.
    std::unique_ptr<QXMatrix3D> birth;
    if (system->real_world_space) {
        if (QXAssets::FOR_EDITOR)
            birth = std::make_unique<QXMatrix3D>(system->worldMatrix);
    } else if (!system->local_space) {
        birth = std::make_unique<QXMatrix3D>(system->QXSprite3D::getTransformMatrix());
    }
    // A particle's creation may run a script that deletes the system or this
    // emitter: the step ends there.
    QXWeakRef<QXParticleSystem> systemAlive(system);
    QXWeakRef<QXParticleEmitter> alive(this);
    while (mAccumulator >= 1.0f) {
        QXParticle* particle = system->createParticle();
        // Checked before anything else in the pass, because even mAccumulator is a member of an
        // emitter that may be gone.
        if (!systemAlive || !alive)
            return;
        if (particle) {
            initParticle(system, particle, true);
            if (birth)
                particle->birthMatrix = std::make_unique<QXMatrix3D>(*birth);
        }
        // Paid off even when createParticle returned null; otherwise the loop would not end.
        mAccumulator -= 1.0f;
    }
}

// mAccumulator and mHolder stay out: the target keeps its own owed fraction and its own system.
void QXParticleEmitter::copyCommon(QXParticleEmitter& to) const
{
    to.angle_min = angle_min;
    to.angle_max = angle_max;
    to.colour_range_start = colour_range_start;
    to.colour_range_end = colour_range_end;
    to.direction = direction;
    to.emission_force = emission_force;
    to.emission_forever = emission_forever;
    to.emission_rate = emission_rate;
    to.velocity_min = velocity_min;
    to.velocity_max = velocity_max;
    to.rotate_min = rotate_min;
    to.rotate_max = rotate_max;
    to.particle_width_min = particle_width_min;
    to.particle_width_max = particle_width_max;
    to.particle_height_min = particle_height_min;
    to.particle_height_max = particle_height_max;
    to.equal_width_height = equal_width_height;
}
