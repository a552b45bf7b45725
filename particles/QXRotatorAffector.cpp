/*
 * Sets a particle's rotation from the key that findController gives for its relative time, drawing
 * each axis between that key's bounds. Reading, writing and blending keys are left to
 * ParticleRateKeys, which gets mBlend for the blend.
 */
#include "particles/QXRotatorAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleRateKeys.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXRotatorAffector, QXParticleAffector)

void QXRotatorAffector::writeController(QXXML* node, QXController* controller)
{
    ParticleRateKeys::write(node, *static_cast<const QXRotator*>(controller));
}

QXController* QXRotatorAffector::readController(QXXML* node)
{
    return ParticleRateKeys::read<QXRotator>(node);
}

QXController* QXRotatorAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    return ParticleRateKeys::lerp(factor, *static_cast<const QXRotator*>(earlier),
                                  *static_cast<const QXRotator*>(later), mBlend);
}

void QXRotatorAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXRotator*>(findController(getRelativeTime(system, particle), particle));
    // Without a key or a particle nothing is set, and the rotation stays as it was.
    if (!k || !particle)
        return;
    // Assigned rather than added, so angles do not build up from call to call and the step time
    // plays no part.
    particle->rotation.x = randomRange(k->rate_x_min, k->rate_x_max);
    particle->rotation.y = randomRange(k->rate_y_min, k->rate_y_max);
    particle->rotation.z = randomRange(k->rate_z_min, k->rate_z_max);
}
