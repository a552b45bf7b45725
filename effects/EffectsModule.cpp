/*
 * Registers the effect types and gives the effect pool its maker, after the character and
 * particles modules have been entered.
 */
#include "effects/EffectsModule.h"

#include "character/CharacterModule.h"
#include "character/QXEffectPool.h"
#include "core/EngineModules.h"
#include "effects/QXEffectSystem.h"
#include "particles/ParticlesModule.h"

namespace {

QXCharacterEffect* makeEffect(const std::string& url, bool usePack, bool playSound)
{
    QXEffectSystem* effect = QXEffectSystem::createObj();
    if (!effect)
        return nullptr;
    // Cleared before setEffect: a document already loaded is read inside that call, and finishLoad
    // would start the culling timer.
    effect->mSceneEffect = false;
    effect->setEffect(url, usePack);
    effect->playSound = playSound;
    return effect;
}

}  // namespace

void registerEffectsModule(EngineModules& modules)
{
    if (!modules.enter("effects"))
        return;
    registerCharacterModule(modules);
    registerParticlesModule(modules);
    modules.addTypes({&QXEffectSystem::sType});
    QXEffectPool::sMaker = &makeEffect;
}
