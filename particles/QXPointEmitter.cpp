/*
 * Starts particles at one fixed point, which is saved and loaded as "position" after the base
 * emitter's own data.
 */
#include "particles/QXPointEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXPointEmitter, QXParticleEmitter)

void QXPointEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
}

void QXPointEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
}

void QXPointEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    QXParticleEmitter::initParticle(system, particle, withVelocity);
    // Set after the base call, so the centre is the position that stays whatever the base put
    // there.
    particle->position = position;
}
