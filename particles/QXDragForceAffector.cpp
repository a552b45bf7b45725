/*
 * Takes speed off particles at a rate drawn anew on each step. affectParticle looks up the key for
 * the current time, either a listed record or mBlend filled by lerpController, and shortens the
 * velocity without turning it. Without a key the velocity is left alone.
 */
#include "particles/QXDragForceAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXDragForceAffector, QXParticleAffector)

void QXDragForceAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXDragForce*>(controller);
    node->writeNumber("force_min", k->force_min);
    node->writeNumber("force_max", k->force_max);
}

QXController* QXDragForceAffector::readController(QXXML* node)
{
    auto* k = new QXDragForce();
    k->force_min = node->readNumber("force_min");
    k->force_max = node->readNumber("force_max");
    return k;
}

QXController* QXDragForceAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXDragForce*>(earlier);
    const auto* b = static_cast<const QXDragForce*>(later);
    const float f = factor;
    mBlend.force_min = a->force_min + (b->force_min - a->force_min) * f;
    mBlend.force_max = a->force_max + (b->force_max - a->force_max) * f;
    return &mBlend;
}

void QXDragForceAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXDragForce*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    // The speed to take off in this step: a force of 50 over a step of 0.1 takes 5.
    const float amount = system->mStepTime * randomRange(k->force_min, k->force_max);
    QXVector3& v = particle->velocity;
    const float speed = v.length();
    if (speed > amount) {
        // Only a negative amount lets a speed of 0 get here, where the division would fail.
        if (speed != 0.0f) {
            // This is the share removed: speed 200 and amount 5 give 0.025, which leaves 195.
            const float keep = amount / speed;
            v.x -= v.x * keep;
            v.y -= v.y * keep;
            v.z -= v.z * keep;
        }
    } else {
        // Taking off more than the speed would turn the particle around, so it stops.
        v = QXVector3();
    }
}
