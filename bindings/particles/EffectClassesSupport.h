#pragma once

#include <string>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "character/QXEntity.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleGroup.h"
#include "particles/QXParticleSystem.h"
#include "tolua++.h"

// Members of the effect classes written by hand, named as the script sees
// them.
namespace effectsapi {

inline std::string getResUrl(QXEffectSystem* self)
{
    return self->getResUrl();
}

inline void setResUrl(QXEffectSystem* self, std::string& url)
{
    self->setResUrl(url);
}

// A nil point flies to the origin.
inline void moveToTarget(QXEffectSystem* self, QXVector3* target, QXEntity* targetEntity, float speed)
{
    self->moveToTarget(target ? target : &QXVector3::ZERO, targetEntity, speed);
}

inline void setEffect(QXEffectSystem* self, std::string& url, bool usePack)
{
    self->setEffect(url, usePack);
}

inline QXParticleSystem* getParticleSystem(QXEffectSystem* self, std::string& name)
{
    return self->getParticleSystem(name);
}

// A system the script made with new_local is the effect's once listed: the
// collector no longer frees it under the effect.
inline void addParticleSystem(QXEffectSystem* self, QXParticleSystem* system)
{
    if (self->addParticleSystem(system))
        ScriptObjectTracker::adopt(ScriptHost::state(), system);
}

}  // namespace effectsapi
