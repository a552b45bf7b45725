#pragma once

// What the fuzz targets that play effects share: the effects module entered
// once for the process, the counts of what an effect makes, and the caches
// that hold definitions past the effect, emptied before the counts compare.
#include "FuzzCheck.h"

#include "character/QXEntity.h"
#include "core/EngineModules.h"
#include "effects/EffectsModule.h"
#include "effects/QXEffectDefinitions.h"
#include "effects/QXEffectSystem.h"
#include "effects/QXParticleSystemEntity.h"
#include "particles/QXParticleSystemRender.h"
#include "particles/QXParticleTempleteCache.h"

namespace fuzz_effects {

// The classes effect and particle files name, known for the whole process.
inline EngineModules& effectsModules()
{
    static EngineModules* entered = [] {
        auto* modules = new EngineModules();
        registerEffectsModule(*modules);
        return modules;
    }();
    return *entered;
}

// How many of the objects an effect makes are alive.
struct LiveCounts {
    int effects = QXEffectSystem::sType.liveCount;
    int billboards = QXParticleSystemRender::sType.liveCount;
    int entitySystems = QXParticleSystemEntity::sType.liveCount;
    int entities = QXEntity::sType.liveCount;

    bool operator==(const LiveCounts& o) const
    {
        return effects == o.effects && billboards == o.billboards && entitySystems == o.entitySystems &&
               entities == o.entities;
    }
};

// Definitions and recordings outlive the effects that loaded them.
inline void clearCaches()
{
    QXEffectDefinitions::clear();
    QXParticleTempleteCache::instance().clear();
}

}  // namespace fuzz_effects
