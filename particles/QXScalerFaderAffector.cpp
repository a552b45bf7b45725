#include "particles/QXScalerFaderAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXScalerFaderAffector, QXParticleAffector)

void QXScalerFaderAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXScaler*>(controller);
    node->writeNumber("rate_x_min", k->rate_x_min);
    node->writeNumber("rate_y_min", k->rate_y_min);
    node->writeNumber("rate_z_min", k->rate_z_min);
    node->writeNumber("rate_x_max", k->rate_x_max);
    node->writeNumber("rate_y_max", k->rate_y_max);
    node->writeNumber("rate_z_max", k->rate_z_max);
}

QXController* QXScalerFaderAffector::readController(QXXML* node)
{
    auto* k = new QXScaler();
    k->rate_x_min = node->readNumber("rate_x_min");
    k->rate_y_min = node->readNumber("rate_y_min");
    k->rate_z_min = node->readNumber("rate_z_min");
    k->rate_x_max = node->readNumber("rate_x_max");
    k->rate_y_max = node->readNumber("rate_y_max");
    k->rate_z_max = node->readNumber("rate_z_max");
    return k;
}

QXController* QXScalerFaderAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXScaler*>(earlier);
    const auto* b = static_cast<const QXScaler*>(later);
    const float f = factor;
    mBlend.rate_x_min = a->rate_x_min + (b->rate_x_min - a->rate_x_min) * f;
    mBlend.rate_y_min = a->rate_y_min + (b->rate_y_min - a->rate_y_min) * f;
    mBlend.rate_z_min = a->rate_z_min + (b->rate_z_min - a->rate_z_min) * f;
    mBlend.rate_x_max = a->rate_x_max + (b->rate_x_max - a->rate_x_max) * f;
    mBlend.rate_y_max = a->rate_y_max + (b->rate_y_max - a->rate_y_max) * f;
    mBlend.rate_z_max = a->rate_z_max + (b->rate_z_max - a->rate_z_max) * f;
    return &mBlend;
}

void QXScalerFaderAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXScaler*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    const float dt = system->mStepTime;
    particle->scale.x += dt * randomRange(k->rate_x_min, k->rate_x_max);
    particle->scale.y += dt * randomRange(k->rate_y_min, k->rate_y_max);
    particle->scale.z += dt * randomRange(k->rate_z_min, k->rate_z_max);
}
