/*
 * Steers a particle's velocity toward a target by a limited amount per step. affectParticle takes
 * the key for the current time, picks force_point or the nearest point on the axis line through it
 * as the target, and caps the change at a drawn strength times the step time.
 */
#include "particles/QXSuctionForceAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXSuctionForceAffector, QXParticleAffector)

QXSuctionForceAffector::QXSuctionForceAffector()
{
    interpolation = false;
    particle_life = false;
}

void QXSuctionForceAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXSuctionForce*>(controller);
    particlexml::writeVectorFixed(node, "force_point", k->force_point);
    particlexml::writeVectorFixed(node, "force_vector", k->force_vector);
    node->writeNumber("force_min", k->force_min);
    node->writeNumber("force_max", k->force_max);
}

// Returns a newly allocated key that the receiver must own, unlike lerpController, which returns
// the address of a member.
QXController* QXSuctionForceAffector::readController(QXXML* node)
{
    auto* k = new QXSuctionForce();
    particlexml::readVectorKeep(node, "force_point", k->force_point);
    particlexml::readVectorKeep(node, "force_vector", k->force_vector);
    k->force_min = node->readNumber("force_min");
    k->force_max = node->readNumber("force_max");
    return k;
}

QXController* QXSuctionForceAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXSuctionForce*>(earlier);
    const auto* b = static_cast<const QXSuctionForce*>(later);
    const float f = factor;
    // A factor of 0 gives the earlier key and 1 the later; 0.25 between 50 and 90 gives 60.
    mBlend.force_min = a->force_min + (b->force_min - a->force_min) * f;
    mBlend.force_max = a->force_max + (b->force_max - a->force_max) * f;
    mBlend.force_point.x = a->force_point.x + (b->force_point.x - a->force_point.x) * f;
    mBlend.force_point.y = a->force_point.y + (b->force_point.y - a->force_point.y) * f;
    mBlend.force_point.z = a->force_point.z + (b->force_point.z - a->force_point.z) * f;
    mBlend.force_vector.x = a->force_vector.x + (b->force_vector.x - a->force_vector.x) * f;
    mBlend.force_vector.y = a->force_vector.y + (b->force_vector.y - a->force_vector.y) * f;
    mBlend.force_vector.z = a->force_vector.z + (b->force_vector.z - a->force_vector.z) * f;
    return &mBlend;
}

void QXSuctionForceAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXSuctionForce*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    const QXVector3& p = particle->position;
    QXVector3 target = k->force_point;
    QXVector3& n = k->force_vector;
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) {
        // n is a reference, so the key's own vector is left at unit length; the projection below
        // needs that length of 1.
        n.normalize();
        // With force_point at the origin, axis (0, 2, 0) and the particle at (3, 5, 0), along is 5
        // and the target becomes (0, 5, 0).
        const float along = n.x * (p.x - target.x) + n.y * (p.y - target.y) + n.z * (p.z - target.z);
        target = QXVector3(target.x + n.x * along, target.y + n.y * along, target.z + n.z * along);
    }
    QXVector3& v = particle->velocity;
    // The velocity aimed at is the whole offset to the target, so the change is that offset less
    // the present velocity.
    QXVector3 change(target.x - p.x - v.x, target.y - p.y - v.y, target.z - p.z - v.z);
    const float amount = system->mStepTime * randomRange(k->force_min, k->force_max);
    const float length = change.length();
    // With a strength of 50 and a step of 0.1 s the cap is 5, so a change of length 20 is scaled
    // by 0.25; one within the cap is applied whole.
    if (length > amount && length != 0.0f) {
        const float f = amount / length;
        change = QXVector3(change.x * f, change.y * f, change.z * f);
    }
    v = QXVector3(v.x + change.x, v.y + change.y, v.z + change.z);
}
