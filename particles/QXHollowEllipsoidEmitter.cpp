#include "particles/QXHollowEllipsoidEmitter.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/EmitterShapes.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"

using namespace emittershapes;

QX_DEFINE_TYPE(QXHollowEllipsoidEmitter, QXParticleEmitter)

void QXHollowEllipsoidEmitter::writeXML(QXXML* node)
{
    QXParticleEmitter::writeXML(node);
    particlexml::writeVectorFixed(node, "position", position);
    node->writeNumber("width", width);
    node->writeNumber("height", height);
    node->writeNumber("depth", depth);
    node->writeNumber("inner_width", inner_width);
    node->writeNumber("inner_height", inner_height);
    node->writeNumber("inner_depth", inner_depth);
    writeFlag(node, "along_normal", along_normal);
    writeFlag(node, "half_sphere", half_sphere);
}

void QXHollowEllipsoidEmitter::readXML(QXXML* node)
{
    QXParticleEmitter::readXML(node);
    position = particlexml::readVector(node, "position");
    width = node->readNumber("width");
    height = node->readNumber("height");
    depth = node->readNumber("depth");
    inner_width = node->readNumber("inner_width");
    inner_height = node->readNumber("inner_height");
    inner_depth = node->readNumber("inner_depth");
    along_normal = readFlag(node, "along_normal");
    half_sphere = readFlag(node, "half_sphere");
}

namespace {

// The core's radius on one axis as a fraction of the outer one. Each axis
// keeps its own size, however large: the core of (2, 0.5, 0.5) reaches past
// the shell along x and leaves room only off that axis. Only its square
// counts, so the sign goes; a size of 0 (or NaN) is a core flat along that
// axis, outside of which every non-zero coordinate lies.
float innerSize(float value)
{
    return value == value ? std::fabs(value) : 0.0f;
}

float coreTerm(float coordinate, float inner)
{
    if (inner == 0.0f)
        return coordinate == 0.0f ? 0.0f : HUGE_VALF;
    return coordinate * coordinate / (inner * inner);
}

}  // namespace

void QXHollowEllipsoidEmitter::initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity)
{
    QXParticleEmitter::initParticle(system, particle, withVelocity && !along_normal);
    const float iw = innerSize(inner_width);
    const float ih = innerSize(inner_height);
    const float id = innerSize(inner_depth);
    float u = 0.0f, v = 0.0f, w = 0.0f;
    bool found = false;
    for (int tries = 0; tries < kMaxTries && !found; ++tries) {
        discPoint(u, v);
        const float t = std::sqrt(std::fmax(0.0f, 1.0f - u * u - v * v));
        w = randomRange(half_sphere ? 0.0f : -t, t);
        found = coreTerm(u, iw) + coreTerm(v, ih) + coreTerm(w, id) >= 1.0f;
    }
    if (!found) {
        // The last try moved out onto the outer surface, which lies outside
        // every core an inner size below 1 describes.
        const float length = std::sqrt(u * u + v * v + w * w);
        if (length > 0.0f) {
            u /= length;
            v /= length;
            w /= length;
        } else {
            u = v = 0.0f;
            w = 1.0f;
        }
    }
    const QXVector3 p(u * width / 2, v * height / 2, w * depth / 2);
    particle->position = place(position, p);
    if (withVelocity && along_normal)
        giveVelocity(particle, p);
}
