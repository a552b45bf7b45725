/*
 * Swirls particles about an axis given by keyed points and directions. affectParticle takes the
 * key for the particle's relative time, splits the position into a part along the axis and a
 * radius across it, and rotates only the radius. It writes the position directly, so velocity
 * plays no part in the turn. Keys are normalised on reading and again on use, because blending
 * does not keep unit length.
 */
#include "particles/QXVortexAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXVortexAffector, QXParticleAffector)

QXVortexAffector::QXVortexAffector()
{
    interpolation = false;
    particle_life = false;
}

void QXVortexAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXVortex*>(controller);
    particlexml::writeVectorFixed(node, "force_point", k->force_point);
    particlexml::writeVectorFixed(node, "force_vector", k->force_vector);
    node->writeNumber("force_min", k->force_min);
    node->writeNumber("force_max", k->force_max);
}

QXController* QXVortexAffector::readController(QXXML* node)
{
    auto* k = new QXVortex();
    particlexml::readVectorKeep(node, "force_point", k->force_point);
    particlexml::readVectorKeep(node, "force_vector", k->force_vector);
    k->force_min = node->readNumber("force_min");
    k->force_max = node->readNumber("force_max");
    if (k->force_vector.length() != 0.0f)
        k->force_vector.normalize();
    return k;
}

QXController* QXVortexAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXVortex*>(earlier);
    const auto* b = static_cast<const QXVortex*>(later);
    const float f = factor;
    mBlend.force_min = a->force_min + (b->force_min - a->force_min) * f;
    mBlend.force_max = a->force_max + (b->force_max - a->force_max) * f;
    mBlend.force_point.x = a->force_point.x + (b->force_point.x - a->force_point.x) * f;
    mBlend.force_point.y = a->force_point.y + (b->force_point.y - a->force_point.y) * f;
    mBlend.force_point.z = a->force_point.z + (b->force_point.z - a->force_point.z) * f;
    mBlend.force_vector.x = a->force_vector.x + (b->force_vector.x - a->force_vector.x) * f;
    mBlend.force_vector.y = a->force_vector.y + (b->force_vector.y - a->force_vector.y) * f;
    mBlend.force_vector.z = a->force_vector.z + (b->force_vector.z - a->force_vector.z) * f;
    // Blending by component shortens the direction: halfway between (1,0,0) and (0,1,0) is
    // (0.5,0.5,0), about 0.71 long.
    return &mBlend;
}

void QXVortexAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXVortex*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    // A reference, so normalising changes the key itself; the projection and the rotation below
    // both rely on unit length.
    QXVector3& n = k->force_vector;
    if (n.length() != 0.0f)
        n.normalize();
    const QXVector3& fp = k->force_point;
    QXVector3& p = particle->position;
    const float along = n.x * (p.x - fp.x) + n.y * (p.y - fp.y) + n.z * (p.z - fp.z);
    const QXVector3 c(fp.x + n.x * along, fp.y + n.y * along, fp.z + n.z * along);
    const QXVector3 r(p.x - c.x, p.y - c.y, p.z - c.z);
    const float radius = r.length();
    // On the axis there is no direction to turn and the division below would be by zero; the
    // negated test also stops a NaN radius.
    if (!(radius > 0.0f))
        return;
    const float speed = randomRange(k->force_min, k->force_max);
    // Strength 100 at radius 50 is 2 degrees a second, so a 0.5 second step turns 1 degree, about
    // 0.01745 radians. Doubling the radius halves the angle, leaving the arc length the same.
    const float theta = speed / radius * system->mStepTime * 3.1415927f / 180.0f;
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    // The cross product r x n is as long as r and at right angles to it, so the sum below keeps
    // the radius. With n along +z, a positive angle turns +x towards -y.
    const QXVector3 rn(r.y * n.z - r.z * n.y, r.z * n.x - r.x * n.z, r.x * n.y - r.y * n.x);
    p = QXVector3(c.x + r.x * cs + rn.x * sn, c.y + r.y * cs + rn.y * sn, c.z + r.z * cs + rn.z * sn);
}
