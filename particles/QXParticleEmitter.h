#pragma once

#include <cstdint>

#include "core/QXColor.h"
#include "core/QXObject.h"
#include "core/QXVector3.h"
#include "core/QXWeakRef.h"

class QXParticleSystem;
class QXXML;
struct QXParticle;

// Counts the particles a system creates each step and gives each its
// velocity, colour, rotation, size and life. A bare emitter places nothing;
// the seven kinds differ in where a particle appears and, with along_normal
// or along_tangent, in its direction.
class QXParticleEmitter : public QXObject {
    QX_DECLARE_TYPE(QXParticleEmitter)
public:
    QXParticleEmitter() = default;
    // Leaves the system that holds it, which then emits nothing.
    ~QXParticleEmitter() override;
    // An emitter deleted inside a callback leaves its system at once: the
    // system's emitter reads nil from then on, not only after the free.
    void detachForDelete() override;

    virtual void writeXML(QXXML* node);
    virtual void readXML(QXXML* node);
    // A unit vector spread about v by half of the angles (degrees) on each
    // axis; v is normalised in place. The zero vector is answered unchanged.
    virtual QXVector3 randomDirection(float angleMin, float angleMax, QXVector3& v);
    virtual void initParticle(QXParticleSystem* system, QXParticle* particle, bool withVelocity);
    virtual void emit(QXParticleSystem* system);

    // The kind's centre, or null for a bare emitter (resetEmitter carries it
    // over between kinds).
    virtual QXVector3* getPosition() { return nullptr; }
    // The settings every kind shares, onto another emitter.
    void copyCommon(QXParticleEmitter& to) const;

    QXVector3 direction{0.0f, 0.0f, 1.0f};
    float angle_min = 0.0f;
    float angle_max = 10.0f;
    QXColor colour_range_start{1.0f, 1.0f, 1.0f, 1.0f};
    QXColor colour_range_end{1.0f, 1.0f, 1.0f, 1.0f};
    bool emission_force = false;
    bool emission_forever = false;
    float emission_rate = 0.0f;
    float velocity_min = 100.0f;
    float velocity_max = 100.0f;
    float rotate_min = 0.0f;
    float rotate_max = 0.0f;
    int32_t particle_width_min = 50;
    int32_t particle_width_max = 50;
    int32_t particle_height_min = 50;
    int32_t particle_height_max = 50;
    bool equal_width_height = false;
    // Particles owed to later steps.
    float mAccumulator = 0.0f;
    // The system that owns the emitter, set and cleared by that system.
    QXWeakRef<QXParticleSystem> mHolder;

protected:
    // The speed draw, then the direction n spread by the angles.
    void giveVelocity(QXParticle* particle, QXVector3 n);

private:
    // Out of the holding system's list, also of a system deleted in the same
    // callback.
    void leaveSystem();
};
