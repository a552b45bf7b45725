/*
 * Accelerates particles by a random vector times a random strength, both drawn anew on each step.
 * findController supplies the bounds, straight from a listed record or from mBlend when
 * lerpController has mixed two. Without a key for the current time the velocity is untouched.
 */
#include "particles/QXLinearForceAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXLinearForceAffector, QXParticleAffector)

void QXLinearForceAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXLinearForce*>(controller);
    particlexml::writeVectorFixed(node, "force_vector", k->force_vector);
    particlexml::writeVectorFixed(node, "force_vector_max", k->force_vector_max);
    node->writeNumber("force_min", k->force_min);
    node->writeNumber("force_max", k->force_max);
}

QXController* QXLinearForceAffector::readController(QXXML* node)
{
    auto* k = new QXLinearForce();
    particlexml::readVectorKeep(node, "force_vector", k->force_vector);
    particlexml::readVectorKeep(node, "force_vector_max", k->force_vector_max);
    k->force_min = node->readNumber("force_min");
    k->force_max = node->readNumber("force_max");
    return k;
}

// Each bound is blended by itself: a force_min of 1 and one of 3 at factor 0.25 give 1.5. The
// result is this affector's own mBlend, not a listed record, and its time is not set here.
QXController* QXLinearForceAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXLinearForce*>(earlier);
    const auto* b = static_cast<const QXLinearForce*>(later);
    const float f = factor;
    mBlend.force_min = a->force_min + (b->force_min - a->force_min) * f;
    mBlend.force_max = a->force_max + (b->force_max - a->force_max) * f;
    mBlend.force_vector.x = a->force_vector.x + (b->force_vector.x - a->force_vector.x) * f;
    mBlend.force_vector.y = a->force_vector.y + (b->force_vector.y - a->force_vector.y) * f;
    mBlend.force_vector.z = a->force_vector.z + (b->force_vector.z - a->force_vector.z) * f;
    mBlend.force_vector_max.x = a->force_vector_max.x + (b->force_vector_max.x - a->force_vector_max.x) * f;
    mBlend.force_vector_max.y = a->force_vector_max.y + (b->force_vector_max.y - a->force_vector_max.y) * f;
    mBlend.force_vector_max.z = a->force_vector_max.z + (b->force_vector_max.z - a->force_vector_max.z) * f;
    return &mBlend;
}

void QXLinearForceAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXLinearForce*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    const float dt = system->mStepTime;
    // One strength serves all three axes, so it scales the vector without changing its
    // proportions.
    const float s = randomRange(k->force_min, k->force_max);
    // Each axis draws between its own two bounds, so the direction varies within a box. Equal
    // bounds fix the component: -100 at strength 1 over a step of 0.02 adds -2 to the velocity.
    const float cx = randomRange(k->force_vector.x, k->force_vector_max.x);
    particle->velocity.x += cx * s * dt;
    const float cy = randomRange(k->force_vector.y, k->force_vector_max.y);
    particle->velocity.y += cy * s * dt;
    const float cz = randomRange(k->force_vector.z, k->force_vector_max.z);
    particle->velocity.z += cz * s * dt;
}
