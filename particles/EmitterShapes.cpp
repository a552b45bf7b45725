/*
 * Random draws, axis directions and flag storage shared by the emitters. The direction helpers
 * take the particle's offset from the centre, not its final position, and return vectors that are
 * not normalised.
 */
#include "particles/EmitterShapes.h"

#include <cmath>

#include "core/QXRandom.h"
#include "core/QXXML.h"

namespace emittershapes {

float uniformSigned()
{
    return 2.0f * QXRandom::randomFloat() - 1.0f;
}

QXVector3 place(const QXVector3& position, const QXVector3& p)
{
    return QXVector3(position.x + p.x, position.y + p.y, position.z + p.z);
}

QXVector3 axisNormal(const QXVector3& position, const QXVector3& p)
{
    // particle - foot, where the foot lies on the axis at the particle's height.
    (void)position;
    return QXVector3(p.x, p.y, 0.0f);
}

QXVector3 axisTangent(const QXVector3& position, const QXVector3& p)
{
    QXVector3 n = axisNormal(position, p);
    // n x (0, 0, 1)
    return QXVector3(n.y, -n.x, 0.0f);
}

// u is drawn first and sets the room left for v, so u * u + v * v stays within 1: u = 0.6 gives s
// = 0.8 and v between -0.8 and 0.8. Points therefore lie denser towards the two ends of u.
void discPoint(float& u, float& v)
{
    u = uniformSigned();
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - u * u));
    v = randomRange(-s, s);
}

void writeFlag(QXXML* node, const char* name, bool value)
{
    node->writeInt(name, value ? 1 : 0);
}

bool readFlag(QXXML* node, const char* name)
{
    return node->readInt(name) == 1;
}

}  // namespace emittershapes
