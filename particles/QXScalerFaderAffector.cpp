/*
 * Changes a particle's scale over time by adding, on each call, a rate drawn between the current
 * key's bounds times the step time. The keys are QXScaler objects, with their numbers taken as
 * rates per second, and ParticleRateKeys reads, writes and blends them.
 */
#include "particles/QXScalerFaderAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleRateKeys.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXScalerFaderAffector, QXParticleAffector)

void QXScalerFaderAffector::writeController(QXXML* node, QXController* controller)
{
    ParticleRateKeys::write(node, *static_cast<const QXScaler*>(controller));
}

QXController* QXScalerFaderAffector::readController(QXXML* node)
{
    return ParticleRateKeys::read<QXScaler>(node);
}

QXController* QXScalerFaderAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    return ParticleRateKeys::lerp(factor, *static_cast<const QXScaler*>(earlier), *static_cast<const QXScaler*>(later),
                                  mBlend);
}

void QXScalerFaderAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXScaler*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    const float dt = system->mStepTime;
    // A drawn rate of 0.5 over a step of 0.1 s adds 0.05. The result is not clamped, so negative
    // rates can take the scale below zero.
    particle->scale.x += dt * randomRange(k->rate_x_min, k->rate_x_max);
    particle->scale.y += dt * randomRange(k->rate_y_min, k->rate_y_max);
    particle->scale.z += dt * randomRange(k->rate_z_min, k->rate_z_max);
}
