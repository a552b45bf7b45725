// The class tables of particles and effects: particle systems, emitters,
// affectors and their controllers, particle groups and effect systems.
#include "bindings/particles/ParticlesClassTables.h"

namespace {

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXParticleAffector", "QXParticleAffector", "QXObject", "", ScriptCollector::None, {}},
    {"QXDragForceAffector", "QXDragForceAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXParticleEmitter", "QXParticleEmitter", "QXObject", "", ScriptCollector::None, {}},
    {"QXRingEmitter", "QXRingEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXVortexAffector", "QXVortexAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXFrameAnimAffector", "QXFrameAnimAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXDeflectorPlaneAffector", "QXDeflectorPlaneAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXParticleSystem", "QXParticleSystem", "QXObj3D", "", ScriptCollector::None, {}},
    {"QXParticleSystemEntity", "QXParticleSystemEntity", "QXParticleSystem", "", ScriptCollector::Object, {}},
    {"QXController", "QXController", "", "", ScriptCollector::Keyframe, {}},
    {"QXColour", "QXColour", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXParticleSystemRender", "QXParticleSystemRender", "QXParticleSystem", "", ScriptCollector::Object, {}},
    {"QXColourAffector", "QXColourAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXLinearForceAffector", "QXLinearForceAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXLinearForce", "QXLinearForce", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXEllipsoidEmitter", "QXEllipsoidEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXUVAnimAffector", "QXUVAnimAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXRotator", "QXRotator", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXCamberEmitter", "QXCamberEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXBoxEmitter", "QXBoxEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXVortex", "QXVortex", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXScalerAffector", "QXScalerAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXFrameAnim", "QXFrameAnim", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXColourFaderAffector", "QXColourFaderAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXSuctionForce", "QXSuctionForce", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXEffectSystem", "QXEffectSystem", "QXObj3D", "", ScriptCollector::Object, {}},
    {"QXScaler", "QXScaler", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXRotatorAffector", "QXRotatorAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXHollowEllipsoidEmitter", "QXHollowEllipsoidEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXCylinderEmitter", "QXCylinderEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXUVAnim", "QXUVAnim", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXColourFader", "QXColourFader", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXTransformAffector", "QXTransformAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXTransform", "QXTransform", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXPointEmitter", "QXPointEmitter", "QXParticleEmitter", "", ScriptCollector::None, {}},
    {"QXDragForce", "QXDragForce", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXDeflectorPlane", "QXDeflectorPlane", "QXController", "", ScriptCollector::Keyframe, {}},
    {"QXSuctionForceAffector", "QXSuctionForceAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXScalerFaderAffector", "QXScalerFaderAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXRotatorFaderAffector", "QXRotatorFaderAffector", "QXParticleAffector", "", ScriptCollector::None, {}},
    {"QXParticleGroup", "QXParticleGroup", "", "", ScriptCollector::None, {}},
};

}  // namespace

// In the rows above, a base that belongs to this table comes before the classes derived from it,
// as QXParticleAffector does before QXDragForceAffector, so a new row goes below its base.
// QXObject and QXObj3D are bases from outside the table; QXObj3D is a row of the model tables, and
// registerParticlesBindings registers the model bindings before it adds its own packages.
ScriptClassGroup particlesClassTables()
{
    // QXController and the twelve rows derived from it use ScriptCollector::Keyframe.
    // collectKeyframe deletes such a record through a QXController pointer and relies on the
    // virtual destructor, so a new keyframe kind must derive from QXController and name the same
    // collector.
    return ScriptClassGroup(kClasses);
}

// ParticlesBindings.cpp forms this name by pasting a package name between tolua_ and _open:
// particles_class_tables gives tolua_particles_class_tables_open. Renaming the function means
// renaming the package entry too.
int tolua_particles_class_tables_open(lua_State* L)
{
    // setKeyframeCollector must have run by now, because the keyframe rows take their collector
    // from it. tolua_particles_script_values_open has to come later: it looks up the
    // QXParticleSystem metatable and, without one, skips createController and the emitter
    // accessors with no error.
    enterScriptClasses(L, particlesClassTables());
    // Lua reads this as the number of results, so the caller receives the one value on top of the
    // stack.
    return 1;
}
