/*
 * Bounces particles off a plane by reflecting their velocity. affectParticle finds the key for the
 * particle, predicts where this step would take it and acts only if that changes its side of the
 * plane. Loading and blending keys both end in derivePlane, because the side test and the
 * reflection rely on a plane with a unit normal.
 */
#include "particles/QXDeflectorPlaneAffector.h"

#include <cmath>
#include <memory>

#include "core/QXRandom.h"
#include "core/QXXML.h"
#include "particles/ParticleXML.h"
#include "particles/QXParticle.h"
#include "particles/QXParticleSystem.h"

QX_DEFINE_TYPE(QXDeflectorPlaneAffector, QXParticleAffector)

namespace {

// -1 behind the plane, 1 in front of it, 0 on it (within 0.001).
int side(const QXVector4& plane, const QXVector3& p)
{
    // A true distance only because derivePlane scaled the plane to a unit normal; otherwise the
    // 0.001 band would change width with the normal's length.
    const float distance = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
    if (distance < -0.001f)
        return -1;
    return distance > 0.001f ? 1 : 0;
}

}  // namespace

QXDeflectorPlaneAffector::QXDeflectorPlaneAffector()
{
    interpolation = false;
    particle_life = false;
}

void QXDeflectorPlaneAffector::writeController(QXXML* node, QXController* controller)
{
    const auto* k = static_cast<const QXDeflectorPlane*>(controller);
    particlexml::writeVectorFixed(node, "plane_point", k->plane_point);
    particlexml::writeVectorFixed(node, "plane_normal", k->plane_normal);
    node->writeNumber("bounce_min", k->bounce_min);
    node->writeNumber("bounce_max", k->bounce_max);
}

QXController* QXDeflectorPlaneAffector::readController(QXXML* node)
{
    auto* k = new QXDeflectorPlane();
    particlexml::readVectorKeep(node, "plane_point", k->plane_point);
    particlexml::readVectorKeep(node, "plane_normal", k->plane_normal);
    k->bounce_min = node->readNumber("bounce_min");
    k->bounce_max = node->readNumber("bounce_max");
    // Must follow both vector reads, since the plane is computed from them. Absent vectors keep
    // their defaults, which gives the plane z = 0.
    k->derivePlane();
    return k;
}

QXController* QXDeflectorPlaneAffector::lerpController(float factor, QXController* earlier, QXController* later)
{
    const auto* a = static_cast<const QXDeflectorPlane*>(earlier);
    const auto* b = static_cast<const QXDeflectorPlane*>(later);
    const float f = factor;
    mBlend.bounce_min = a->bounce_min + (b->bounce_min - a->bounce_min) * f;
    mBlend.bounce_max = a->bounce_max + (b->bounce_max - a->bounce_max) * f;
    mBlend.plane_point.x = a->plane_point.x + (b->plane_point.x - a->plane_point.x) * f;
    mBlend.plane_point.y = a->plane_point.y + (b->plane_point.y - a->plane_point.y) * f;
    mBlend.plane_point.z = a->plane_point.z + (b->plane_point.z - a->plane_point.z) * f;
    mBlend.plane_normal.x = a->plane_normal.x + (b->plane_normal.x - a->plane_normal.x) * f;
    mBlend.plane_normal.y = a->plane_normal.y + (b->plane_normal.y - a->plane_normal.y) * f;
    mBlend.plane_normal.z = a->plane_normal.z + (b->plane_normal.z - a->plane_normal.z) * f;
    // Blended normals lose their unit length: (1, 0, 0) and (0, 1, 0) at 0.5 give (0.5, 0.5, 0),
    // about 0.707 long, so the plane is derived afresh. Opposite normals cancel to zero at 0.5;
    // the plane is then all zeros, every point counts as on it and nothing bounces.
    mBlend.derivePlane();
    return &mBlend;
}

void QXDeflectorPlaneAffector::affectParticle(QXParticleSystem* system, QXParticle* particle)
{
    auto* k = static_cast<QXDeflectorPlane*>(findController(getRelativeTime(system, particle), particle));
    if (!k || !particle)
        return;
    const QXVector4& pl = k->plane;
    const QXVector3& p = particle->position;
    QXVector3& v = particle->velocity;
    const float dt = system->mStepTime;
    // Only a prediction for the side test; the particle's position is not written here.
    const QXVector3 next(p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt);
    // Any change among -1, 0 and 1 counts, so moving from in front into the thin band on the plane
    // already triggers the bounce.
    if (side(pl, p) == side(pl, next))
        return;
    // Mirrors the velocity by taking away twice its part along the normal. With normal (0, 0, 1)
    // and velocity (3, 0, -4), d is -8 and the result is (3, 0, 4).
    const float d = 2.0f * (v.x * pl.x + v.y * pl.y + v.z * pl.z);
    v = QXVector3(v.x - d * pl.x, v.y - d * pl.y, v.z - d * pl.z);
    const float bounce = randomRange(k->bounce_min, k->bounce_max);
    // The factor scales the whole velocity, including the part along the plane: 0.5 turns (3, 0,
    // 4) into (1.5, 0, 2).
    if (bounce != 1.0f)
        v = QXVector3(v.x * bounce, v.y * bounce, v.z * bounce);
}
