/*
 * Animates a particle's texture window from keys stored in XML. For each particle, affectParticle
 * asks findController for the key that fits the relative time and turns its offset and tile into
 * the edges kept in the particle's uvRect. Blended keys come from lerpController, which reuses one
 * member, so a result has to be used before the next blend.
 */
#include "particles/QXUVAnimAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXUVAnimAffector, QXParticleAffector)

void QXUVAnimAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXUVAnim*>(controller);
    node->writeNumber("uoffset", k->uoffset);
    node->writeNumber("voffset", k->voffset);
    node->writeNumber("utile", k->utile);
    node->writeNumber("vtile", k->vtile);
}

QXController* QXUVAnimAffector::readController(QXXML* node)
{
    auto* k = new QXUVAnim();
    k->uoffset = node->readNumber("uoffset");
    k->voffset = node->readNumber("voffset");
    k->utile = node->readNumber("utile");
    k->vtile = node->readNumber("vtile");
    return k;
}

QXController* QXUVAnimAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXUVAnim*>(earlier);
    const auto* b = static_cast<const QXUVAnim*>(later);
    const float f = factor;
    mBlend.uoffset = a->uoffset + (b->uoffset - a->uoffset) * f;
    mBlend.voffset = a->voffset + (b->voffset - a->voffset) * f;
    mBlend.utile = a->utile + (b->utile - a->utile) * f;
    mBlend.vtile = a->vtile + (b->vtile - a->vtile) * f;
    // Points into this affector, so a caller must neither delete it nor keep it past the next
    // blend.
    return &mBlend;
}

void QXUVAnimAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXUVAnim*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    // Made on the first effect and reused afterwards, so later steps overwrite the same rectangle
    // without allocating.
    if (!particle->uvRect)
        particle->uvRect = std::make_unique<QXUVTransform>();
    QXUVTransform& uv = *particle->uvRect;
    const double uo = k->uoffset, vo = k->voffset, ut = k->utile, vt = k->vtile;
    // The offset is added before scaling, so it counts in tiled units: offset 0.25 with tile 2
    // gives (0.25 - 0.5) * 2 + 0.5 = 0 to (0.25 + 0.5) * 2 + 0.5 = 2.
    uv.uStart = static_cast<float>((uo - 0.5) * ut + 0.5);
    uv.uEnd = static_cast<float>((uo + 0.5) * ut + 0.5);
    uv.vStart = static_cast<float>((vo - 0.5) * vt + 0.5);
    uv.vEnd = static_cast<float>((vo + 0.5) * vt + 0.5);
    uv.uOffset = k->uoffset;
    uv.vOffset = k->voffset;
    uv.uTile = k->utile;
    uv.vTile = k->vtile;
}
