#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "core/QXColor.h"
#include "core/QXPoint.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"
#include "particles/QXBoxEmitter.h"
#include "particles/QXCamberEmitter.h"
#include "particles/QXColour.h"
#include "particles/QXColourAffector.h"
#include "particles/QXColourFader.h"
#include "particles/QXColourFaderAffector.h"
#include "particles/QXController.h"
#include "particles/QXCylinderEmitter.h"
#include "particles/QXDeflectorPlane.h"
#include "particles/QXDeflectorPlaneAffector.h"
#include "particles/QXDragForce.h"
#include "particles/QXDragForceAffector.h"
#include "particles/QXEllipsoidEmitter.h"
#include "particles/QXFrameAnim.h"
#include "particles/QXFrameAnimAffector.h"
#include "particles/QXHollowEllipsoidEmitter.h"
#include "particles/QXLinearForce.h"
#include "particles/QXLinearForceAffector.h"
#include "particles/QXParticleAffector.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXPointEmitter.h"
#include "particles/QXRingEmitter.h"
#include "particles/QXRotator.h"
#include "particles/QXRotatorAffector.h"
#include "particles/QXRotatorFaderAffector.h"
#include "particles/QXScaler.h"
#include "particles/QXScalerAffector.h"
#include "particles/QXScalerFaderAffector.h"
#include "particles/QXSuctionForce.h"
#include "particles/QXSuctionForceAffector.h"
#include "particles/QXTransform.h"
#include "particles/QXTransformAffector.h"
#include "particles/QXUVAnim.h"
#include "particles/QXUVAnimAffector.h"
#include "particles/QXVortex.h"
#include "particles/QXVortexAffector.h"
#include "render/QXTexture.h"
#include "tolua++.h"

// Members of the particle classes written by hand, named as the script sees
// them. Ownership moves from the script to an engine owner only when the
// owner takes the object: the collector then leaves it alone. What another
// owner holds moves to the new one; an index outside -1 to the count, or a
// keyframe of another kind than the affector's, is refused: the call answers
// false and the script keeps what it made.
namespace particlesapi {

// --- keyframes ---

inline bool addController(QXParticleAffector* self, QXController* record, int index)
{
    const bool listedBefore = self->listsController(record);
    if (!self->addController(record, index))
        return false;
    if (!listedBefore)
        ScriptObjectTracker::adoptValue(ScriptHost::state(), record, "QXController");
    return true;
}

// The record is deleted; its value is cleared by the deletion notice.
inline void removeController(QXParticleAffector* self, QXController* record)
{
    self->removeController(record);
}

// Each kind pushes its keys under its own record class.
#define QX_KEYFRAME_AT(Record)                                               \
    inline Record* controllerAt##Record(QXParticleAffector* self, int index) \
    {                                                                        \
        return static_cast<Record*>(self->getControllerAt(index));           \
    }
QX_KEYFRAME_AT(QXColour)
QX_KEYFRAME_AT(QXColourFader)
QX_KEYFRAME_AT(QXDeflectorPlane)
QX_KEYFRAME_AT(QXDragForce)
QX_KEYFRAME_AT(QXFrameAnim)
QX_KEYFRAME_AT(QXLinearForce)
QX_KEYFRAME_AT(QXRotator)
QX_KEYFRAME_AT(QXScaler)
QX_KEYFRAME_AT(QXSuctionForce)
QX_KEYFRAME_AT(QXTransform)
QX_KEYFRAME_AT(QXUVAnim)
QX_KEYFRAME_AT(QXVortex)
#undef QX_KEYFRAME_AT

// --- particle systems ---

inline bool addAffector(QXParticleSystem* self, QXParticleAffector* affector, int index)
{
    const bool listedBefore = self->getAffectorIndex(affector) >= 0;
    if (!self->addAffector(affector, index))
        return false;
    if (!listedBefore)
        ScriptObjectTracker::adopt(ScriptHost::state(), affector);
    return true;
}

inline void removeAffector(QXParticleSystem* self, QXParticleAffector* affector)
{
    self->removeAffector(affector);
}

inline bool addTransformController(QXParticleSystem* self, QXController* record, int index)
{
    QXTransformAffector* transform = self->getTransformAffector();
    const bool listedBefore = transform && transform->getControllerIndex(record) >= 0;
    if (!self->addTransformController(record, index))
        return false;
    if (!listedBefore)
        ScriptObjectTracker::adoptValue(ScriptHost::state(), record, "QXController");
    return true;
}

inline void removeTransformController(QXParticleSystem* self, QXController* record)
{
    self->removeTransformController(record);
}

inline void initTotalParticles(QXParticleSystem* self, int quota)
{
    self->quota = quota;
    self->initTotalParticles();
}

inline std::string getResUrl(QXParticleSystem* self)
{
    return self->getResUrl();
}

}  // namespace particlesapi

// QXParticleSystem.saveXML writes into the node it is given: nil is the
// argument error rather than a write through a null node.
#define TOLUA_DISABLE_tolua_particles_classes_QXParticleSystem_saveXML00

[[maybe_unused]] static int tolua_particles_classes_QXParticleSystem_saveXML00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!tolua_isusertype(tolua_S, 1, "QXParticleSystem", 0, &tolua_err) ||
        !scriptObjectArg(tolua_S, 2, "QXXML", 0, &tolua_err) || !tolua_isnoobj(tolua_S, 3, &tolua_err))
        tolua_error(tolua_S, "#ferror in function 'saveXML'.", &tolua_err);
    auto* self = static_cast<QXParticleSystem*>(tolua_tousertype(tolua_S, 1, nullptr));
    if (lua_isnil(tolua_S, 2)) {
        tolua_err.index = 2;
        tolua_err.array = 0;
        tolua_err.type = "QXXML";
        tolua_error(tolua_S, "#ferror in function 'saveXML'.", &tolua_err);
    }
    auto* node = static_cast<QXXML*>(tolua_tousertype(tolua_S, 2, nullptr));
    if (!self)
        tolua_error(tolua_S, "invalid 'self' in function 'saveXML'", nullptr);
    self->saveXML(node);
    return 0;
}
