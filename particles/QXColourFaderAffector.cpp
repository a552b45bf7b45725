/*
 * Shifts a particle's colour over time by random rates taken from the key that applies to it.
 * affectParticle finds the key, draws one rate per channel and adds it scaled by the system's step
 * time. The controller methods store, load and blend the eight rate bounds that make up a key.
 */
#include "particles/QXColourFaderAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXColourFaderAffector, QXParticleAffector)

void QXColourFaderAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXColourFader*>(controller);
    node->writeNumber("red_min", k->red_min);
    node->writeNumber("green_min", k->green_min);
    node->writeNumber("blue_min", k->blue_min);
    node->writeNumber("alpha_min", k->alpha_min);
    node->writeNumber("red_max", k->red_max);
    node->writeNumber("green_max", k->green_max);
    node->writeNumber("blue_max", k->blue_max);
    node->writeNumber("alpha_max", k->alpha_max);
}

// Returns a new record that passes to the caller. All eight bounds are overwritten with what
// readNumber returns, so the -0.1 defaults apply to records made in code, not to loaded ones.
QXController* QXColourFaderAffector::readController(QXXML* node)
{
    auto* k = new QXColourFader();
    k->red_min = node->readNumber("red_min");
    k->green_min = node->readNumber("green_min");
    k->blue_min = node->readNumber("blue_min");
    k->alpha_min = node->readNumber("alpha_min");
    k->red_max = node->readNumber("red_max");
    k->green_max = node->readNumber("green_max");
    k->blue_max = node->readNumber("blue_max");
    k->alpha_max = node->readNumber("alpha_max");
    return k;
}

// Minimum and maximum bounds are blended separately, so the random spread changes smoothly from
// key to key as well. The result is the shared mBlend: use it before the next blend and do not
// delete it.
QXController* QXColourFaderAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXColourFader*>(earlier);
    const auto* b = static_cast<const QXColourFader*>(later);
    const float f = factor;
    mBlend.red_min = a->red_min + (b->red_min - a->red_min) * f;
    mBlend.red_max = a->red_max + (b->red_max - a->red_max) * f;
    mBlend.green_min = a->green_min + (b->green_min - a->green_min) * f;
    mBlend.green_max = a->green_max + (b->green_max - a->green_max) * f;
    mBlend.blue_min = a->blue_min + (b->blue_min - a->blue_min) * f;
    mBlend.blue_max = a->blue_max + (b->blue_max - a->blue_max) * f;
    mBlend.alpha_min = a->alpha_min + (b->alpha_min - a->alpha_min) * f;
    mBlend.alpha_max = a->alpha_max + (b->alpha_max - a->alpha_max) * f;
    return &mBlend;
}

void QXColourFaderAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXColourFader*>(findController(getRelativeTime(system, particle), particle));
    // Without a key or a particle the colour stays as it was.
    if (!k || !particle)
        return;
    // Scaling by the step keeps the change per second independent of the step length: a rate of
    // -0.1 over a step of 0.5 seconds lowers the channel by 0.05.
    const float dt = system->mStepTime;
    QXColor& c = particle->colour;
    // The changes accumulate on the colour already there. Each channel draws its own rate on every
    // call, so with differing bounds the fade varies from step to step.
    c.r += dt * randomRange(k->red_min, k->red_max);
    c.g += dt * randomRange(k->green_min, k->green_max);
    c.b += dt * randomRange(k->blue_min, k->blue_max);
    c.a += dt * randomRange(k->alpha_min, k->alpha_max);
}
