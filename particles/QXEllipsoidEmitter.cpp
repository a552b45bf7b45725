/*
 * Starts particles at random points inside an ellipsoid around position. initParticle picks a
 * point in the unit sphere, first across and then in depth, and scales it by half of each size.
 */
#include "particles/QXEllipsoidEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXEllipsoidEmitter, QXParticleEmitter)

void QXEllipsoidEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
    node->writeNumber("width", width);
    node->writeNumber("height", height);
    node->writeNumber("depth", depth);
    writeFlag(node, "along_normal", along_normal);
    writeFlag(node, "half_sphere", half_sphere);
}

void QXEllipsoidEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
    width = node->readNumber("width");
    height = node->readNumber("height");
    depth = node->readNumber("depth");
    along_normal = readFlag(node, "along_normal");
    half_sphere = readFlag(node, "half_sphere");
}

void QXEllipsoidEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    // With along_normal the base is asked for no velocity; giveVelocity handles it at the end,
    // once the offset p is known.
    QXParticleEmitter::initParticle(system, particle, withVelocity && !along_normal);
    float u, v;
    discPoint(u, v);
    // Half the sphere's chord at (u, v): (0.6, 0) gives 0.8, so w is drawn from -0.8 to 0.8, or
    // from 0 with half_sphere. fmax keeps a rounding error at the rim from reaching sqrt as a
    // negative.
    const float t = std::sqrt(std::fmax(0.0f, 1.0f - u * u - v * v));
    const float w = randomRange(half_sphere ? 0.0f : -t, t);
    const QXVector3 p(u * width / 2, v * height / 2, w * depth / 2);
    particle->position = place(position, p);
    if (withVelocity && along_normal)
        giveVelocity(particle, p);
}
