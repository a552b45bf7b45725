/*
 * Stores a cylinder emitter's settings as XML and starts particles inside the cylinder. A
 * particle's offset is drawn first as a point in the unit disc and a height, then scaled to the
 * extents. That same offset gives the direction when a direction flag is set.
 */
#include "particles/QXCylinderEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXCylinderEmitter, QXParticleEmitter)

void QXCylinderEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
    node->writeNumber("width", width);
    node->writeNumber("height", height);
    node->writeNumber("depth", depth);
    writeFlag(node, "along_normal", along_normal);
    writeFlag(node, "along_tangent", along_tangent);
}

void QXCylinderEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
    width = node->readNumber("width");
    height = node->readNumber("height");
    depth = node->readNumber("depth");
    along_normal = readFlag(node, "along_normal");
    along_tangent = readFlag(node, "along_tangent");
}

void QXCylinderEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    const bool directed = along_normal || along_tangent;
    // The base class is asked for a velocity only when no direction flag is set; otherwise
    // giveVelocity supplies it below, once the offset is known.
    QXParticleEmitter::initParticle(system, particle, withVelocity && !directed);
    float u, v;
    discPoint(u, v);
    const float w = uniformSigned();
    // Halving turns full extents into radii: with width and height 100, u = 0.6 gives x = 30 and
    // keeps y between -40 and 40.
    const QXVector3 p(u * width / 2, v * height / 2, w * depth / 2);
    particle->position = place(position, p);
    // along_normal wins when both flags are set. The direction is built from the offset p, not
    // from the particle's final position.
    if (withVelocity && directed)
        giveVelocity(particle, along_normal ? axisNormal(position, p) : axisTangent(position, p));
}
