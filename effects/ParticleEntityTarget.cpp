/*
 * Lets an entity particle system drive models and effects through one set of calls that pick their
 * behaviour by the object's runtime type. Objects come out of the entity or effect pool in make
 * and go back in giveBack; the calls between skip kinds they do not handle, null included.
 */
#include "effects/ParticleEntityTarget.h"

#include "character/QXCharacterEffect.h"
#include "character/QXEffectPool.h"
#include "character/QXEntity.h"
#include "character/QXEntityPool.h"
#include "core/QXMatrix3D.h"
#include "effects/QXEffectSystem.h"

namespace particle_entity {

QXObj3D* make(const std::string& url, bool mesh)
{
    if (mesh)
        return QXEntityPool::instance()->get(url, true, false, 0);
    return QXEffectPool::obtain(url, false, false);
}

bool isModel(const QXObj3D* object)
{
    return object && object->isTypeAs(&QXEntity::sType);
}

void restart(QXObj3D* object)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object)) {
        // A model whose animation is not set yet has nothing to replay.
        if (entity->animState.anim)
            entity->replayPlay();
    } else if (auto* effect = dynamic_cast<QXCharacterEffect*>(object)) {
        effect->replay();
    }
}

void setPaused(QXObj3D* object, bool paused)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object)) {
        if (paused)
            entity->pausePlay();
        else
            entity->resumePlay();
    } else if (auto* effect = dynamic_cast<QXEffectSystem*>(object)) {
        if (paused)
            effect->pause();
        else
            effect->resume();
    }
}

void setTextureWindow(QXObj3D* object, const QXUVTransform& window)
{
    auto* entity = dynamic_cast<QXEntity*>(object);
    if (!entity)
        return;
    // Allocated on first use, then overwritten in place.
    if (!entity->uvTransform)
        entity->uvTransform = std::make_unique<QXUVTransform>();
    *entity->uvTransform = window;
}

void updateRibbons(QXObj3D* object, const QXMatrix3D& systemWorld)
{
    auto* entity = dynamic_cast<QXEntity*>(object);
    if (!entity)
        return;
    // A copy, so the model's own matrix is not changed by the append.
    QXMatrix3D m = entity->getTransformMatrix();
    m.append(systemWorld);
    entity->updateRibbons(nullptr, &m);
}

void giveBack(QXObj3D* object)
{
    if (auto* entity = dynamic_cast<QXEntity*>(object))
        QXEntityPool::instance()->recycle(entity);
    else if (auto* effect = dynamic_cast<QXCharacterEffect*>(object))
        QXEffectPool::recycle(effect);
    else if (object) {
        // Neither pool takes this kind: its parent removes it with dispose, or it is disposed
        // directly.
        if (QXDisplayContainer* parent = object->getParent())
            parent->removeChild(object, true);
        else
            object->dispose();
    }
}

}  // namespace particle_entity
