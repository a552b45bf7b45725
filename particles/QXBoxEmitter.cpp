/*
 * Stores a box emitter's settings as XML and places new particles inside the box. The base class
 * handles its own part first in each method, then the box's fields follow.
 */
#include "particles/QXBoxEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXBoxEmitter, QXParticleEmitter)

void QXBoxEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
    node->writeNumber("width", width);
    node->writeNumber("height", height);
    node->writeNumber("depth", depth);
}

void QXBoxEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
    width = node->readNumber("width");
    height = node->readNumber("height");
    depth = node->readNumber("depth");
}

void QXBoxEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    // The base class runs first, so the position assigned below is the one that stands.
    QXParticleEmitter::initParticle(system, particle, withVelocity);
    // Sizes are full extents around the centre: a width of 100 draws x between -50 and 50.
    // Separate locals fix the order of the draws, which constructor arguments would leave
    // unspecified.
    const float px = randomRange(-width / 2, width / 2);
    const float py = randomRange(-height / 2, height / 2);
    const float pz = randomRange(-depth / 2, depth / 2);
    particle->position = place(position, QXVector3(px, py, pz));
}
