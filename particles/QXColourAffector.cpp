/*
 * Gives a particle a random colour between the two bounds of the key that applies to it.
 * affectParticle asks findController for a key at the particle's relative time, then draws each
 * channel. The controller methods store, load and blend these keys.
 */
#include "particles/QXColourAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXColourAffector, QXParticleAffector)

void QXColourAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXColour*>(controller);
    particlexml::writeColourText(node, "color_min", k->color_min);
    particlexml::writeColourText(node, "color_max", k->color_max);
}

// The record is new and passes to the caller. Colours absent from the node keep the record's
// default of 1 in every channel.
QXController* QXColourAffector::readController(QXXML* node)
{
    auto* k = new QXColour();
    particlexml::readColourKeep(node, "color_min", k->color_min);
    particlexml::readColourKeep(node, "color_max", k->color_max);
    return k;
}

// Blends each channel of both bounds linearly: 0.2 and 0.6 at factor 0.25 give 0.3. The result
// lives in mBlend and is overwritten by the next call, so it must be neither deleted nor kept. Its
// time is not set here.
QXController* QXColourAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXColour*>(earlier);
    const auto* b = static_cast<const QXColour*>(later);
    const float f = factor;
    mBlend.color_min.r = a->color_min.r + (b->color_min.r - a->color_min.r) * f;
    mBlend.color_min.g = a->color_min.g + (b->color_min.g - a->color_min.g) * f;
    mBlend.color_min.b = a->color_min.b + (b->color_min.b - a->color_min.b) * f;
    mBlend.color_min.a = a->color_min.a + (b->color_min.a - a->color_min.a) * f;
    mBlend.color_max.r = a->color_max.r + (b->color_max.r - a->color_max.r) * f;
    mBlend.color_max.g = a->color_max.g + (b->color_max.g - a->color_max.g) * f;
    mBlend.color_max.b = a->color_max.b + (b->color_max.b - a->color_max.b) * f;
    mBlend.color_max.a = a->color_max.a + (b->color_max.a - a->color_max.a) * f;
    return &mBlend;
}

void QXColourAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXColour*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    // The old colour is replaced, not adjusted. Channels are drawn independently, so bounds of
    // black and white can give any hue, not just greys.
    QXColor& c = particle->colour;
    c.r = randomRange(k->color_min.r, k->color_max.r);
    c.g = randomRange(k->color_min.g, k->color_max.g);
    c.b = randomRange(k->color_min.b, k->color_max.b);
    c.a = randomRange(k->color_min.a, k->color_max.a);
}
