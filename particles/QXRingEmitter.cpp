/*
 * Places new particles at random in an elliptic band and can send them off along its normal or
 * tangent. initParticle draws an angle, a fraction for each radius and a depth, builds a local
 * point from them and passes it to place with the centre. The XML methods carry the same settings,
 * after the base emitter's.
 */
#include "particles/QXRingEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXRingEmitter, QXParticleEmitter)

void QXRingEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
    node->writeNumber("width", width);
    node->writeNumber("height", height);
    node->writeNumber("depth", depth);
    node->writeNumber("inner_width", inner_width);
    node->writeNumber("inner_height", inner_height);
    writeFlag(node, "along_normal", along_normal);
    writeFlag(node, "along_tangent", along_tangent);
}

void QXRingEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
    width = node->readNumber("width");
    height = node->readNumber("height");
    depth = node->readNumber("depth");
    inner_width = node->readNumber("inner_width");
    inner_height = node->readNumber("inner_height");
    along_normal = readFlag(node, "along_normal");
    along_tangent = readFlag(node, "along_tangent");
}

void QXRingEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    const bool directed = along_normal || along_tangent;
    // The base is asked for a velocity only when neither direction flag is set; a directed one has
    // to wait until the point on the ring is known.
    QXParticleEmitter::initParticle(system, particle, withVelocity && !directed);
    const float angle = QXRandom::randomFloat() * 6.2831855f - 3.1415927f;
    const float k = randomRange(inner_width, 1.0f);
    const float m = randomRange(inner_height, 1.0f);
    const float w = uniformSigned();
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    // The sizes are full extents, hence the halving: with width 100, k 0.5 and s 1, x is 25.
    const QXVector3 p(s * k * width / 2, c * m * height / 2, w * depth / 2);
    particle->position = place(position, p);
    // along_normal wins when both flags are set.
    if (withVelocity && directed)
        giveVelocity(particle, along_normal ? axisNormal(position, p) : axisTangent(position, p));
}
