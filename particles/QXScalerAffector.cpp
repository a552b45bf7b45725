/*
 * Gives a particle a scale drawn on each axis between the bounds of the current key.
 * affectParticle asks findController for the key at the particle's relative time, while the
 * controller methods cast to QXScaler and hand the work to ParticleRateKeys.
 */
#include "particles/QXScalerAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleRateKeys.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXScalerAffector, QXParticleAffector)

void QXScalerAffector::writeController(QXXML* node, QXController* controller)
{
    // The cast is unchecked, so the controller must be a QXScaler, as readController makes.
    ParticleRateKeys::write(node, *static_cast<const QXScaler*>(controller));
}

QXController* QXScalerAffector::readController(QXXML* node)
{
    return ParticleRateKeys::read<QXScaler>(node);
}

QXController* QXScalerAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    return ParticleRateKeys::lerp(factor, *static_cast<const QXScaler*>(earlier), *static_cast<const QXScaler*>(later),
                                  mBlend);
}

void QXScalerAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXScaler*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    // Each axis has its own draw, so even with the same bounds on all three the scale can come out
    // uneven.
    particle->scale.x = randomRange(k->rate_x_min, k->rate_x_max);
    particle->scale.y = randomRange(k->rate_y_min, k->rate_y_max);
    particle->scale.z = randomRange(k->rate_z_min, k->rate_z_max);
}
