/*
 * Registers the particle types and the template cache's service with the engine's module registry.
 * The enter call guards the whole routine, the model module is registered next, and only then are
 * the service and the type records added.
 */
#include "particles/ParticlesModule.h"

#include "assets/QXAssets.h"
#include "core/EngineModules.h"
#include "model/ModelModule.h"
#include "particles/QXBoxEmitter.h"
#include "particles/QXCamberEmitter.h"
#include "particles/QXColourAffector.h"
#include "particles/QXColourFaderAffector.h"
#include "particles/QXCylinderEmitter.h"
#include "particles/QXDeflectorPlaneAffector.h"
#include "particles/QXDragForceAffector.h"
#include "particles/QXEllipsoidEmitter.h"
#include "particles/QXFrameAnimAffector.h"
#include "particles/QXHollowEllipsoidEmitter.h"
#include "particles/QXLinearForceAffector.h"
#include "particles/QXParticleAffector.h"
#include "particles/QXParticleEmitter.h"
#include "particles/QXParticleSystem.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTemplete.h"
#include "particles/QXParticleTempleteCache.h"
#include "particles/QXPointEmitter.h"
#include "particles/QXRingEmitter.h"
#include "particles/QXRotatorAffector.h"
#include "particles/QXRotatorFaderAffector.h"
#include "particles/QXScalerAffector.h"
#include "particles/QXScalerFaderAffector.h"
#include "particles/QXSuctionForceAffector.h"
#include "particles/QXTransformAffector.h"
#include "particles/QXUVAnimAffector.h"
#include "particles/QXVortexAffector.h"

void registerParticlesModule(EngineModules& modules)
{
    // When enter answers false, nothing below runs: no model module, no service and no types are
    // registered by this call.
    if (!modules.enter("particles"))
        return;
    registerModelModule(modules);
    // The two callbacks capture nothing and look up the cache instance each time they run, so
    // registering them does not itself touch the cache. The first returns the cache's urls; the
    // second passes the current time and the idle limit, both in milliseconds, on to purge.
    modules.provide(QXParticleTempleteService{
        [] { return QXParticleTempleteCache::instance().urls(); },
        [](int nowMs, int idleMs) { QXParticleTempleteCache::instance().purge(nowMs, idleMs); }});
    // Addresses of the classes' own records are handed over, not copies. A new emitter or affector
    // class needs its record in this list, and its header above, to be creatable by name through
    // this module. The two base classes are listed along with the concrete kinds.
    modules.addTypes({&QXParticleEmitter::sType,      &QXPointEmitter::sType,         &QXBoxEmitter::sType,
                      &QXCylinderEmitter::sType,      &QXEllipsoidEmitter::sType,     &QXHollowEllipsoidEmitter::sType,
                      &QXRingEmitter::sType,          &QXCamberEmitter::sType,        &QXParticleAffector::sType,
                      &QXColourAffector::sType,       &QXColourFaderAffector::sType,  &QXDeflectorPlaneAffector::sType,
                      &QXDragForceAffector::sType,    &QXFrameAnimAffector::sType,    &QXLinearForceAffector::sType,
                      &QXRotatorAffector::sType,      &QXRotatorFaderAffector::sType, &QXScalerAffector::sType,
                      &QXScalerFaderAffector::sType,  &QXSuctionForceAffector::sType, &QXTransformAffector::sType,
                      &QXUVAnimAffector::sType,       &QXVortexAffector::sType,       &QXParticleSystem::sType,
                      &QXParticleSystemRender::sType, &QXParticleTemplete::sType});
}
