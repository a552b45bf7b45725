/*
 * Hands creation to an installed maker, and retires an effect by taking it out of the scene before
 * queueing it for deletion.
 */
#include "character/QXEffectPool.h"

#include "character/QXCharacterEffect.h"
#include "core/QXDisposePool.h"

QXEffectPool::Maker QXEffectPool::sMaker = nullptr;

QXCharacterEffect* QXEffectPool::obtain(const std::string& url, bool usePack, bool playSound)
{
    if (!sMaker)
        return nullptr;
    QXCharacterEffect* effect = sMaker(url, usePack, playSound);
    if (effect)
        effect->playSound = playSound;
    return effect;
}

void QXEffectPool::recycle(QXCharacterEffect* effect)
{
    if (!effect)
        return;
    // removeChild with true also disposes, so only a parentless effect needs its own dispose.
    if (QXDisplayContainer* parent = effect->getParent())
        parent->removeChild(effect, true);
    else
        effect->dispose();
    QXDisposePool::instance()->add(effect);
}
