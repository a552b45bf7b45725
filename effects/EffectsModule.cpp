#include "effects/EffectsModule.h"

#include "character/CharacterModule.h"
#include "core/EngineModules.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/ParticlesModule.h"

void registerEffectsModule(EngineModules& modules)
{
    if (!modules.enter("effects"))
        return;
    registerCharacterModule(modules);
    registerParticlesModule(modules);
    modules.addTypes({&QXParticleSystemEntity::sType});
}
